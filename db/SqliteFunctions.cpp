/*
 * Gives SQLite its like and kvfold functions and offers the same folding and matching to C++ code.
 * A pattern is folded, decoded to code points and compiled into tokens; when wildcards stand only
 * at its ends it is reduced to a plain byte comparison. Text is folded the same way before
 * matching, so both sides must go through foldUtf8. likeFunction keeps the compiled pattern with
 * the running statement, while likeMatch compiles it at each call. An unclosed bracket becomes an
 * SQL error in the first and a KvError in the second.
 */
#include "db/SqliteEngine.h"

#include "analysis/KvError.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Folds UTF-8 text into out. The folded letters keep their byte length
// (A-Z one byte, А-Я and Ё two), so positions do not shift.
void foldUtf8(const unsigned char* s, std::size_t n, std::string& out)
{
    out.resize(n);
    char* d = out.data();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            d[i] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
        } else if (b == 0xD0 && i + 1 < n) {
            // Russian capitals all begin with D0, but the small letters are split between D0 and
            // D1. So П (D0 9F) becomes D0 BF by adding 0x20 to the second byte, while Я (D0 AF)
            // becomes D1 8F: a new first byte and 0x20 taken off the second.
            const unsigned char c = s[i + 1];
            if (c >= 0x90 && c <= 0x9F) { // А-П -> а-п
                d[i] = static_cast<char>(0xD0);
                d[i + 1] = static_cast<char>(c + 0x20);
            } else if (c >= 0xA0 && c <= 0xAF) { // Р-Я -> р-я
                d[i] = static_cast<char>(0xD1);
                d[i + 1] = static_cast<char>(c - 0x20);
            } else if (c == 0x81) { // Ё -> ё
                d[i] = static_cast<char>(0xD1);
                d[i + 1] = static_cast<char>(0x91);
            } else {
                d[i] = static_cast<char>(b);
                d[i + 1] = static_cast<char>(c);
            }
            // Both bytes of the pair are written by now, so the second is skipped.
            ++i;
        } else {
            // Bytes of other characters, and a D0 cut off at the end of the text, are copied one
            // by one.
            d[i] = static_cast<char>(b);
        }
    }
}

// Code points of (already folded) UTF-8; a stray byte stands for itself.
void decodeUtf8(const std::string& s, std::vector<char32_t>& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        int len = 1;
        char32_t cp = b;
        // The first byte tells the length and gives the top bits; each following byte adds six.
        // For а (D0 B0): 0xD0 & 0x1F is 0x10, shifted by six and joined with 0x30 gives 0x430.
        if (b >= 0xC0 && b < 0xE0) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b < 0xF0) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b < 0xF8) {
            len = 4;
            cp = b & 0x07;
        }
        if (len > 1) {
            bool ok = i + static_cast<std::size_t>(len) <= n;
            for (int k = 1; ok && k < len; ++k) {
                const unsigned char c = p[i + static_cast<std::size_t>(k)];
                if ((c & 0xC0) != 0x80)
                    ok = false;
                else
                    cp = (cp << 6) | (c & 0x3F);
            }
            // A broken or cut-off sequence drops the half-built value and yields its first byte
            // alone; decoding resumes at the next byte, so the loop moves on and stays within n.
            if (!ok) {
                len = 1;
                cp = b;
            }
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
}

// A compiled pattern: either one of the fast shapes over folded bytes, or a
// sequence of one-character tokens and runs for the general matcher.
struct Pattern
{
    enum class Shape { Any, Equal, Prefix, Suffix, Contains, General };
    struct Token
    {
        // Char takes one given character, One takes one of any kind, Run takes any number
        // including none, Set takes one by its ranges.
        enum class Kind { Char, One, Run, Set };
        explicit Token(Kind k) : kind(k) {}
        Kind kind;
        char32_t ch = 0;
        bool negate = false;
        // Both ends are included; a single character is stored as a range with equal ends.
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    Shape shape = Shape::General;
    std::string literal; // folded UTF-8, for the fast shapes
    std::vector<Token> tokens;

    bool tokenMatches(const Token& t, char32_t c) const
    {
        switch (t.kind) {
        case Token::Kind::Char:
            return t.ch == c;
        case Token::Kind::One:
            return true;
        case Token::Kind::Set: {
            bool in = false;
            for (const auto& r : t.ranges) {
                if (c >= r.first && c <= r.second) {
                    in = true;
                    break;
                }
            }
            // A negated set matches when no range did: "[!a]" against b has in false and negate
            // true, so the result is true.
            return in != t.negate;
        }
        // matchGeneral deals with runs itself before asking here, so a run has no single-character
        // answer.
        case Token::Kind::Run:
            break;
        }
        return false;
    }

    // Greedy match with backtracking to the last run: exact for patterns whose
    // other tokens each take one character.
    bool matchGeneral(const std::vector<char32_t>& text) const
    {
        // starP is the last run passed and starT the text position where the run currently ends.
        // Take "%a_" on "aab": the first a and _ use up two characters and leave b over, so the
        // run grows by one, a is tried at the second character, _ takes b, and both sides end
        // together.
        std::size_t ti = 0, pi = 0;
        std::size_t starP = SIZE_MAX, starT = 0;
        const std::size_t tn = text.size(), pn = tokens.size();
        while (ti < tn) {
            if (pi < pn && tokens[pi].kind == Token::Kind::Run) {
                starP = pi++;
                starT = ti;
            } else if (pi < pn && tokenMatches(tokens[pi], text[ti])) {
                ++pi;
                ++ti;
            } else if (starP != SIZE_MAX) {
                // Only the latest run needs widening; an earlier one taking more could not open a
                // match that this one misses. Tokens after the run are tried again from the new
                // position.
                pi = starP + 1;
                ti = ++starT;
            } else {
                return false;
            }
        }
        // The text is used up: runs left over may stand for nothing, while any other token still
        // needs a character.
        while (pi < pn && tokens[pi].kind == Token::Kind::Run)
            ++pi;
        return pi == pn;
    }

    bool match(const unsigned char* s, std::size_t n) const
    {
        // Kept per thread so that its memory is reused from row to row; the contents matter only
        // within one call.
        thread_local std::string folded;
        if (shape == Shape::Any)
            return true;
        // Folding keeps the byte count, so n is also the length of folded in the comparisons
        // below. In valid UTF-8 a first byte never looks like a following one, so a byte match
        // starts at a character.
        foldUtf8(s, n, folded);
        const std::size_t ln = literal.size();
        switch (shape) {
        case Shape::Equal:
            return folded == literal;
        case Shape::Prefix:
            return n >= ln && std::memcmp(folded.data(), literal.data(), ln) == 0;
        case Shape::Suffix:
            // The length test must come first: n - ln is unsigned and would wrap for a text
            // shorter than the literal.
            return n >= ln && std::memcmp(folded.data() + (n - ln), literal.data(), ln) == 0;
        case Shape::Contains:
            return ln == 0 || memmem(folded.data(), n, literal.data(), ln) != nullptr;
        default:
            break;
        }
        thread_local std::vector<char32_t> cps;
        // '_' and sets take a whole character, which may be several bytes, so the general matcher
        // works on code points.
        decodeUtf8(folded, cps);
        return matchGeneral(cps);
    }
};

// The reverse of decodeUtf8, to turn character tokens back into bytes for the fast shapes: 0x430
// gives D0 B0.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Returns false for an unclosed '['.
bool compilePattern(const unsigned char* s, std::size_t n, Pattern& p)
{
    using Token = Pattern::Token;
    std::string folded;
    // Folding comes before parsing, so ranges are folded too: "[А-Я]" is compiled as "[а-я]".
    // Since ranges go by code value, ё (0x451) lies outside that one, which ends at 0x44F.
    foldUtf8(s, n, folded);
    std::vector<char32_t> cps;
    decodeUtf8(folded, cps);
    p.tokens.clear();
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == U'%') {
            // Neighbouring runs merge into one, so "%%" is compiled like "%" and still gets a fast
            // shape.
            if (p.tokens.empty() || p.tokens.back().kind != Token::Kind::Run)
                p.tokens.emplace_back(Token::Kind::Run);
        } else if (c == U'_') {
            p.tokens.emplace_back(Token::Kind::One);
        } else if (c == U'[') {
            std::size_t j = i + 1;
            Token t(Token::Kind::Set);
            if (j < cps.size() && cps[j] == U'!') {
                t.negate = true;
                ++j;
            }
            const std::size_t first = j;
            // The first ']' closes the list, so it cannot be an item: "[]]" is an empty list
            // followed by a plain ']'.
            while (j < cps.size() && cps[j] != U']')
                ++j;
            if (j >= cps.size())
                return false;
            // Items between first and j: single characters and ranges a-b; a '-'
            // at either end stands for itself.
            for (std::size_t k = first; k < j; ++k) {
                // In "[a-]" there is nothing before j after the '-', so a and '-' become two
                // single items; "[a-c-e]" gives a-c, '-' and e. A reversed range such as "[z-a]"
                // is kept but matches nothing.
                if (k + 2 < j && cps[k + 1] == U'-')
                    t.ranges.emplace_back(cps[k], cps[k + 2]), k += 2;
                else
                    t.ranges.emplace_back(cps[k], cps[k]);
            }
            // Leaves i on the closing bracket; the loop's own step moves past it.
            i = j;
            // "[]" stands for nothing at all.
            if (first == j && !t.negate)
                continue;
            // A list of one character becomes an ordinary one, which keeps the fast shapes open to
            // escaped wildcards: "50[%]%" ends as Prefix with the literal "50%".
            if (!t.negate && t.ranges.size() == 1 && t.ranges[0].first == t.ranges[0].second) {
                Token ch(Token::Kind::Char);
                ch.ch = t.ranges[0].first;
                p.tokens.push_back(ch);
            } else {
                p.tokens.push_back(std::move(t));
            }
        } else {
            Token t(Token::Kind::Char);
            t.ch = c;
            p.tokens.push_back(t);
        }
    }

    // Fast shapes: runs only at the ends, plain characters between.
    const std::size_t tn = p.tokens.size();
    const bool leadRun = tn > 0 && p.tokens.front().kind == Token::Kind::Run;
    const bool tailRun = tn > 0 && p.tokens.back().kind == Token::Kind::Run;
    bool plain = true;
    std::string lit;
    // Runs at the ends are left out of the literal. For a lone run the start (1) is already past
    // the end (0), so the loop does nothing; an empty pattern has no tokens to visit.
    for (std::size_t k = leadRun ? 1 : 0; k < (tailRun ? tn - 1 : tn) && k < tn; ++k) {
        // A run in the middle, a '_' or a real set needs the general matcher: "a%b" stops here.
        if (p.tokens[k].kind != Token::Kind::Char) {
            plain = false;
            break;
        }
        appendUtf8(lit, p.tokens[k].ch);
    }
    if (plain) {
        p.literal = lit;
        // A lone run is at once first and last, so it has to be tested before Contains. An empty
        // pattern reaches Equal with an empty literal and matches only an empty text.
        if (tn == 1 && leadRun)
            p.shape = Pattern::Shape::Any;
        else if (leadRun && tailRun)
            p.shape = Pattern::Shape::Contains;
        else if (leadRun)
            p.shape = Pattern::Shape::Suffix;
        else if (tailRun)
            p.shape = Pattern::Shape::Prefix;
        else
            p.shape = Pattern::Shape::Equal;
    } else {
        p.shape = Pattern::Shape::General;
    }
    return true;
}

// SQLite calls this when it drops the pattern stored by likeFunction.
void deletePattern(void* p)
{
    delete static_cast<Pattern*>(p);
}

const char kInvalidPattern[] = "Invalid pattern string";

// like(pattern, text)
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // NULL on either side gives NULL, as with SQLite's own LIKE.
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // SQLite can keep this data between rows while the pattern argument is constant, so the
    // pattern is compiled once for many rows; when nothing is kept, it is compiled again.
    auto* pattern = static_cast<Pattern*>(sqlite3_get_auxdata(ctx, 0));
    bool fresh = false;
    if (!pattern) {
        // The text is fetched before its length, because the fetch may convert the value to UTF-8
        // and change the byte count.
        const auto* ps = sqlite3_value_text(argv[0]);
        const auto pn = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
        pattern = new Pattern;
        if (!compilePattern(ps, pn, *pattern)) {
            // SQLite does not own the pattern yet, so it is freed here.
            delete pattern;
            sqlite3_result_error(ctx, kInvalidPattern, -1);
            return;
        }
        fresh = true;
    }
    const auto* ts = sqlite3_value_text(argv[1]);
    const auto tn = static_cast<std::size_t>(sqlite3_value_bytes(argv[1]));
    // Text the engine could not supply (null) counts as no match.
    const bool matched = ts && pattern->match(ts, tn);
    // Handed over last: the engine may drop it at once.
    if (fresh)
        sqlite3_set_auxdata(ctx, 0, pattern, deletePattern);
    sqlite3_result_int(ctx, matched ? 1 : 0);
}

void foldFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1)
        return;
    // NULL, numbers and blobs come back as they are and keep their type, so comparisons on them
    // work as they would without kvfold.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const auto* s = sqlite3_value_text(argv[0]);
    const auto n = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    std::string out;
    foldUtf8(s, n, out);
    // TRANSIENT makes SQLite copy the bytes, since out ends with this call.
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

} // namespace

bool installSqlFunctions(sqlite3* handle, QString* error)
{
    if (!handle) {
        if (error)
            *error = QStringLiteral("no open connection");
        return false;
    }
    // DETERMINISTIC promises the same result for the same arguments, which lets the engine compute
    // constant calls once and accept the functions in indexes; nothing that depends on outside
    // state may be added to them.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // Replaces only the form with two arguments; "LIKE ... ESCAPE" calls the one with three, which
    // stays the engine's own.
    int rc = sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "kvfold", 1, flags, nullptr, foldFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
        return false;
    }
    return true;
}

bool installSqlFunctions(const QSqlDatabase& db, QString* error)
{
    // A connection that is closed or not SQLite yields a null handle, which the overload above
    // reports as an error.
    return installSqlFunctions(nativeHandle(db), error);
}

// The same folding as foldUtf8, on UTF-16 units. The two have to change together, or a value
// folded here would no longer equal what kvfold returns in a statement.
QString foldText(const QString& text)
{
    QString out = text;
    for (QChar& ch : out) {
        const char16_t u = ch.unicode();
        // А to Я (0x410-0x42F) lie 0x20 below their small letters, as A to Z do; Ё (0x401) lies
        // 0x50 below ё and needs its own branch.
        if ((u >= u'A' && u <= u'Z') || (u >= 0x410 && u <= 0x42F))
            ch = QChar(static_cast<char16_t>(u + 0x20));
        else if (u == 0x401)
            ch = QChar(static_cast<char16_t>(0x451));
    }
    return out;
}

bool likeMatch(const QString& pattern, const QString& text)
{
    // These arrays own the bytes that the pointers below refer to. A null QString becomes an empty
    // text here, so the answer is true or false, never the NULL of the SQL function.
    const QByteArray p = pattern.toUtf8();
    const QByteArray t = text.toUtf8();
    Pattern compiled;
    if (!compilePattern(reinterpret_cast<const unsigned char*>(p.constData()), static_cast<std::size_t>(p.size()),
                        compiled))
        throw KvError(QString::fromLatin1(kInvalidPattern), KvError::Kind::InvalidPattern);
    return compiled.match(reinterpret_cast<const unsigned char*>(t.constData()), static_cast<std::size_t>(t.size()));
}
