#include "analysis/WildcardPattern.h"

#include "analysis/CharScan.h"
#include "analysis/KvError.h"
#include "analysis/TextFunctions.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

[[noreturn]] void invalid()
{
    throw KvError(QStringLiteral("Invalid pattern string"), KvError::Kind::InvalidPattern);
}

} // namespace

WildcardPattern::WildcardPattern(QStringView pattern, bool foldCase) : m_fold(foldCase)
{
    const QString p = foldCase ? TextFunctions::upper(pattern.toString()) : pattern.toString();
    const qsizetype n = p.size();
    m_tokens.reserve(static_cast<std::size_t>(n));
    std::size_t segmentBegin = 0;
    auto closeSegment = [&]() {
        Segment segment{};
        segment.begin = segmentBegin;
        segment.length = static_cast<qsizetype>(m_tokens.size() - segmentBegin);
        m_segments.push_back(segment);
        segmentBegin = m_tokens.size();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p.at(i).unicode();
        switch (c) {
        case u'?':
            m_tokens.push_back({Kind::AnyChar, 0, 0, 0});
            break;
        case u'*':
            closeSegment();
            break;
        case u'#':
            m_tokens.push_back({Kind::Digit, 0, 0, 0});
            break;
        case u'[': {
            qsizetype j = i + 1;
            bool negate = false;
            if (j < n && p.at(j) == u'!') {
                negate = true;
                ++j;
            }
            const auto first = static_cast<std::uint32_t>(m_ranges.size());
            bool closed = false;
            while (j < n) {
                const char16_t m = p.at(j).unicode();
                if (m == u']') {
                    closed = true;
                    break;
                }
                // "x-y" is a range unless the hyphen is the last member.
                if (j + 2 < n && p.at(j + 1) == u'-' && p.at(j + 2) != u']') {
                    const char16_t hi = p.at(j + 2).unicode();
                    if (hi < m)
                        invalid();
                    m_ranges.emplace_back(m, hi);
                    j += 3;
                } else {
                    m_ranges.emplace_back(m, m);
                    ++j;
                }
            }
            if (!closed)
                invalid();
            const auto count = static_cast<std::uint32_t>(m_ranges.size()) - first;
            // "[]" matches the empty run: it adds no token.
            if (count > 0 || negate)
                m_tokens.push_back({negate ? Kind::NotSet : Kind::Set, 0, first, count});
            i = j;
            break;
        }
        default:
            m_tokens.push_back({Kind::Literal, c, 0, 0});
            break;
        }
    }
    closeSegment();

    m_tables.assign(m_tokens.size() * kTableWords, 0);
    for (std::size_t k = 0; k < m_tokens.size(); ++k) {
        for (char16_t c = 0; c < kTableEnd; ++c) {
            const char16_t folded = m_fold ? TextFunctions::upperChar(c) : c;
            if (tokenMatches(m_tokens[k], folded))
                m_tables[k * kTableWords + c / 64] |= std::uint64_t(1) << (c % 64);
        }
    }
    // The classes of characters each element takes, and the pairs of
    // neighbours that say most about where a match may be.
    {
        std::vector<std::uint64_t> classes(m_tokens.size(), 0);
        for (std::size_t k = 0; k < m_tokens.size(); ++k) {
            const Token& t = m_tokens[k];
            std::uint64_t mask = 0;
            for (char16_t c = 0; c < kTableEnd; ++c) {
                if (accepts(k, c))
                    mask |= std::uint64_t(1) << TextSketch::classOf(c);
            }
            bool above =
                t.kind == Kind::AnyChar || t.kind == Kind::NotSet || (t.kind == Kind::Literal && t.ch >= kTableEnd);
            for (std::uint32_t r = t.first; t.kind == Kind::Set && r < t.first + t.count; ++r)
                above = above || m_ranges[r].second >= kTableEnd;
            if (above)
                mask |= std::uint64_t(1) << TextSketch::classOf(kTableEnd);
            classes[k] = mask;
        }
        struct Pair
        {
            int score;
            std::uint64_t first, second;
        };
        std::vector<Pair> pairs;
        for (const Segment& s : m_segments) {
            for (qsizetype k = 0; k + 1 < s.length; ++k) {
                const std::uint64_t a = classes[s.begin + static_cast<std::size_t>(k)];
                const std::uint64_t b = classes[s.begin + static_cast<std::size_t>(k) + 1];
                const int na = __builtin_popcountll(a), nb = __builtin_popcountll(b);
                if (na <= 16 && nb <= 40)
                    pairs.push_back({na * nb, a, b});
            }
        }
        // Single elements that take few classes (a ":", a "$") tell even
        // where their neighbours take almost anything.
        std::vector<std::pair<int, std::uint64_t>> singles;
        for (const Segment& s : m_segments) {
            for (qsizetype k = 0; k < s.length; ++k) {
                const std::uint64_t a = classes[s.begin + static_cast<std::size_t>(k)];
                if (const int na = __builtin_popcountll(a); na <= 4)
                    singles.emplace_back(na, a);
            }
        }
        std::stable_sort(singles.begin(), singles.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (std::size_t k = 0; k < singles.size() && k < 2; ++k)
            m_singles.push_back(singles[k].second);
        std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.score < y.score; });
        for (std::size_t k = 0; k < pairs.size() && k < 4; ++k)
            m_pairs.emplace_back(pairs[k].first, pairs[k].second);
    }
    // Each segment is looked for by its most selective token: a scan for one
    // or two characters when that token takes no more, else a table scan.
    for (Segment& s : m_segments) {
        int bestCost = -1;
        for (qsizetype k = 0; k < s.length; ++k) {
            const std::size_t tk = s.begin + static_cast<std::size_t>(k);
            const Token& t = m_tokens[tk];
            // Roughly how often the token takes a character of an ad: the
            // frequencies of the characters it accepts.
            int count = 0;
            for (std::size_t w = 0; w < kTableWords; ++w)
                count += __builtin_popcountll(m_tables[tk * kTableWords + w]);
            int cost = 0;
            if (count <= 64) {
                for (char16_t c = 0; c < kTableEnd; ++c) {
                    if (accepts(tk, c))
                        cost += charFrequency(c);
                }
            } else {
                cost = 100 * count;
            }
            bool above = t.kind == Kind::AnyChar || t.kind == Kind::NotSet;
            if (t.kind == Kind::Literal && t.ch >= kTableEnd)
                cost = charFrequency(t.ch);
            for (std::uint32_t r = t.first; t.kind == Kind::Set && r < t.first + t.count; ++r)
                above = above || m_ranges[r].second >= kTableEnd;
            if (above)
                cost += 100000;
            if (bestCost >= 0 && cost >= bestCost)
                continue;
            bestCost = cost;
            s.anchor = k;
            s.literalAnchor = false;
            if (t.kind == Kind::Literal && t.ch >= kTableEnd) {
                s.literalAnchor = true;
                s.anchorChars[0] = s.anchorChars[1] = t.ch;
            } else if (!above && count <= 2) {
                int found = 0;
                for (char16_t c = 0; c < kTableEnd; ++c) {
                    if (accepts(tk, c))
                        s.anchorChars[found++] = c;
                }
                if (found == 1)
                    s.anchorChars[1] = s.anchorChars[0];
                s.literalAnchor = true;
            }
        }
        // A token that takes up to two runs of characters is looked for eight
        // characters a step too.
        s.rangeAnchor = false;
        if (s.length > 0 && !s.literalAnchor) {
            const std::size_t tk = s.begin + static_cast<std::size_t>(s.anchor);
            const Token& t = m_tokens[tk];
            bool above = t.kind == Kind::AnyChar || t.kind == Kind::NotSet || t.kind == Kind::Literal;
            for (std::uint32_t r = t.first; t.kind == Kind::Set && r < t.first + t.count; ++r)
                above = above || m_ranges[r].second >= kTableEnd;
            int runs = 0;
            for (char16_t c = 0; !above && c < kTableEnd; ++c) {
                if (!accepts(tk, c) || (c > 0 && accepts(tk, static_cast<char16_t>(c - 1))))
                    continue;
                char16_t hi = c;
                while (hi + 1 < kTableEnd && accepts(tk, static_cast<char16_t>(hi + 1)))
                    ++hi;
                if (runs < 2) {
                    s.anchorRanges[runs][0] = c;
                    s.anchorRanges[runs][1] = hi;
                }
                ++runs;
            }
            if (!above && runs >= 1 && runs <= 2) {
                if (runs == 1) {
                    s.anchorRanges[1][0] = s.anchorRanges[0][0];
                    s.anchorRanges[1][1] = s.anchorRanges[0][1];
                }
                s.rangeAnchor = true;
            }
        }
    }
}

inline bool WildcardPattern::tokenMatches(const Token& t, char16_t c) const
{
    switch (t.kind) {
    case Kind::Literal:
        return t.ch == c;
    case Kind::AnyChar:
        return true;
    case Kind::Digit:
        return c >= u'0' && c <= u'9';
    case Kind::Set:
    case Kind::NotSet: {
        bool in = false;
        for (std::uint32_t k = t.first; k < t.first + t.count; ++k) {
            if (c >= m_ranges[k].first && c <= m_ranges[k].second) {
                in = true;
                break;
            }
        }
        return t.kind == Kind::Set ? in : !in;
    }
    }
    return false;
}

inline bool WildcardPattern::accepts(std::size_t k, char16_t c) const
{
    if (c < kTableEnd)
        return (m_tables[k * kTableWords + c / 64] >> (c % 64)) & 1;
    return tokenMatches(m_tokens[k], c); // nothing above the table folds
}

inline bool WildcardPattern::segmentAt(const Segment& s, const char16_t* text, qsizetype at) const
{
    for (qsizetype k = 0; k < s.length; ++k) {
        if (!accepts(s.begin + static_cast<std::size_t>(k), text[at + k]))
            return false;
    }
    return true;
}

qsizetype WildcardPattern::findSegment(const Segment& s, QStringView text, qsizetype from, qsizetype limit) const
{
    const qsizetype last = limit - s.length; // the last start that fits
    if (from > last)
        return -1;
    if (s.length == 0)
        return from;
    const char16_t* t = reinterpret_cast<const char16_t*>(text.data());
    if (s.literalAnchor) {
        const char16_t a = s.anchorChars[0], b = s.anchorChars[1];
        const qsizetype end = last + s.anchor; // inclusive
        for (qsizetype q = findEitherChar(t, from + s.anchor, end + 1, a, b); q <= end;
             q = findEitherChar(t, q + 1, end + 1, a, b)) {
            if (segmentAt(s, t, q - s.anchor))
                return q - s.anchor;
        }
        return -1;
    }
    if (s.rangeAnchor) {
        const qsizetype end = last + s.anchor; // inclusive
        const char16_t(&r)[2][2] = s.anchorRanges;
        for (qsizetype q = findInRanges(t, from + s.anchor, end + 1, r[0][0], r[0][1], r[1][0], r[1][1]); q <= end;
             q = findInRanges(t, q + 1, end + 1, r[0][0], r[0][1], r[1][0], r[1][1])) {
            if (segmentAt(s, t, q - s.anchor))
                return q - s.anchor;
        }
        return -1;
    }
    const std::size_t anchorToken = s.begin + static_cast<std::size_t>(s.anchor);
    for (qsizetype j = from; j <= last; ++j) {
        if (accepts(anchorToken, t[j + s.anchor]) && segmentAt(s, t, j))
            return j;
    }
    return -1;
}

bool WildcardPattern::matches(QStringView text) const
{
    const qsizetype n = text.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(text.data());
    const Segment& first = m_segments.front();
    if (m_segments.size() == 1)
        return n == first.length && segmentAt(first, t, 0);
    const Segment& last = m_segments.back();
    if (n < first.length + last.length)
        return false;
    const qsizetype lastStart = n - last.length;
    if (!segmentAt(first, t, 0) || !segmentAt(last, t, lastStart))
        return false;
    // The runs between stars, each at its leftmost place after the one before.
    qsizetype pos = first.length;
    for (std::size_t k = 1; k + 1 < m_segments.size(); ++k) {
        const qsizetype j = findSegment(m_segments[k], text, pos, lastStart);
        if (j < 0)
            return false;
        pos = j + m_segments[k].length;
    }
    return true;
}

qsizetype WildcardPattern::findPrefixMatch(QStringView text, qsizetype from) const
{
    const qsizetype n = text.size();
    if (from < 0)
        from = 0;
    if (from >= n)
        return -1;
    // The first start at which the first run fits; if the later runs cannot be
    // placed after it, they cannot be placed after any later start either.
    const qsizetype start = findSegment(m_segments.front(), text, from, n);
    if (start < 0 || start >= n)
        return -1;
    qsizetype pos = start + m_segments.front().length;
    for (std::size_t k = 1; k < m_segments.size(); ++k) {
        const qsizetype j = findSegment(m_segments[k], text, pos, n);
        if (j < 0)
            return -1;
        pos = j + m_segments[k].length;
    }
    return start;
}

const WildcardPattern* WildcardPattern::cached(const QString& pattern, bool foldCase)
{
    // One table for the whole process: a pattern is compiled once, by the
    // first thread that needs it, and read by every thread after that. The
    // compiled forms never change and live as long as the process, so a
    // pointer handed out stays good without any lock.
    struct Table
    {
        std::shared_mutex lock;
        std::unordered_map<QString, std::unique_ptr<const WildcardPattern>> byText[2];
        std::size_t size = 0;
    };
    static Table table;

    // The analysis' patterns are literals whose text never moves: a slot of
    // this thread chosen by the text's address finds them without hashing or
    // locking. The slot's copy shares the pattern's characters when it was
    // made from the same string: one buffer of the same length holds the same
    // text, and the copy keeps that buffer alive and unchanged (a write would
    // detach). A user's pattern may come to live where another one was, so
    // the text is compared otherwise.
    struct Slot
    {
        const QChar* data = nullptr;
        QString text;
        const WildcardPattern* compiled = nullptr;
    };
    thread_local Slot recent[2][1024];
    const int f = foldCase ? 1 : 0;
    const quintptr address = reinterpret_cast<quintptr>(pattern.constData());
    Slot& slot = recent[f][((address >> 3) ^ (address >> 13)) & 1023];
    if (slot.compiled && slot.text.constData() == pattern.constData() && slot.text.size() == pattern.size())
        return slot.compiled;
    if (slot.data == pattern.constData() && slot.compiled && slot.text == pattern)
        return slot.compiled;

    const WildcardPattern* compiled = nullptr;
    bool full = false;
    {
        std::shared_lock read(table.lock);
        if (auto it = table.byText[f].find(pattern); it != table.byText[f].end())
            compiled = it->second.get();
        // User patterns come and go; past this many the caller compiles its own.
        full = table.size >= 2048;
    }
    if (!compiled) {
        if (full)
            return nullptr;
        // Compiled outside the lock: an invalid pattern throws here and
        // leaves the table as it was.
        auto made = std::make_unique<const WildcardPattern>(pattern, foldCase);
        std::unique_lock write(table.lock);
        auto [it, inserted] = table.byText[f].try_emplace(pattern, std::move(made));
        if (inserted)
            ++table.size;
        compiled = it->second.get();
    }
    slot.data = pattern.constData();
    slot.text = pattern;
    slot.compiled = compiled;
    return compiled;
}
