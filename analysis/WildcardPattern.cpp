#include "analysis/WildcardPattern.h"

#include "analysis/KvError.h"
#include "analysis/MStrings.h"

#include <QHash>


WildcardPattern::WildcardPattern(QStringView pattern, bool foldCase) : m_fold(foldCase)
{
    const QString p = foldCase ? MStrings::Upper(pattern.toString()) : pattern.toString();
    const qsizetype n = p.size();
    m_tokens.reserve(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p.at(i).unicode();
        switch (c) {
        case u'?':
            m_tokens.push_back({Kind::AnyChar, 0, 0, 0});
            break;
        case u'*':
            if (m_tokens.empty() || m_tokens.back().kind != Kind::Star)
                m_tokens.push_back({Kind::Star, 0, 0, 0});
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
                        throw KvError(QStringLiteral("Invalid pattern string"), KvError::InvalidPattern);
                    m_ranges.emplace_back(m, hi);
                    j += 3;
                } else {
                    m_ranges.emplace_back(m, m);
                    ++j;
                }
            }
            if (!closed)
                throw KvError(QStringLiteral("Invalid pattern string"), KvError::InvalidPattern);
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
}

char16_t WildcardPattern::textChar(QChar c) const
{
    return m_fold ? MStrings::UpperChar(c.unicode()) : c.unicode();
}

bool WildcardPattern::tokenMatches(const Token& t, char16_t c) const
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
    case Kind::Star:
        break;
    }
    return false;
}

bool WildcardPattern::matches(QStringView text) const
{
    const qsizetype n = text.size();
    const auto m = static_cast<qsizetype>(m_tokens.size());
    qsizetype ti = 0, pi = 0, starP = -1, starT = 0;
    while (ti < n) {
        if (pi < m && m_tokens[pi].kind == Kind::Star) {
            starP = pi++;
            starT = ti;
        } else if (pi < m && tokenMatches(m_tokens[pi], textChar(text[ti]))) {
            ++ti;
            ++pi;
        } else if (starP >= 0) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < m && m_tokens[pi].kind == Kind::Star)
        ++pi;
    return pi == m;
}

// One start of findPrefixMatch by the star-backtracking walk; gives up (false,
// budget < 0) when the walk has used up the budget.
bool WildcardPattern::prefixMatchAt(QStringView text, qsizetype start, qsizetype& budget) const
{
    const qsizetype n = text.size();
    const auto m = static_cast<qsizetype>(m_tokens.size());
    qsizetype ti = start, pi = 0, starP = -1, starT = 0;
    for (;;) {
        if (--budget < 0)
            return false;
        if (pi == m)
            return true;
        if (m_tokens[pi].kind == Kind::Star) {
            starP = pi++;
            starT = ti;
        } else if (ti < n && tokenMatches(m_tokens[pi], textChar(text[ti]))) {
            ++ti;
            ++pi;
        } else if (starP >= 0 && starT < n) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
}

// For every start at once, from the end of the text: ok[k] tells whether tokens
// k.. match a beginning of the text from the current start.
qsizetype WildcardPattern::findPrefixMatchByTable(QStringView text, qsizetype from) const
{
    const qsizetype n = text.size();
    const auto m = m_tokens.size();
    std::vector<char> next(m + 1), cur(m + 1);
    qsizetype found = -1;
    for (qsizetype i = n; i >= from; --i) {
        cur[m] = 1;
        for (std::size_t k = m; k-- > 0;) {
            const Token& t = m_tokens[k];
            if (t.kind == Kind::Star)
                cur[k] = cur[k + 1] || (i < n && next[k]);
            else
                cur[k] = i < n && next[k + 1] && tokenMatches(t, textChar(text[i]));
        }
        if (cur[0] && i < n)
            found = i;
        std::swap(cur, next);
    }
    return found;
}

qsizetype WildcardPattern::findPrefixMatch(QStringView text, qsizetype from) const
{
    const qsizetype n = text.size();
    if (from < 0)
        from = 0;
    // Cheap walks first; a pattern that makes them slow goes to the table, whose
    // cost is bounded by text length x pattern length.
    qsizetype budget = 8 * (n + 1) * static_cast<qsizetype>(m_tokens.size() + 1) + 256;
    for (qsizetype i = from; i < n; ++i) {
        if (prefixMatchAt(text, i, budget))
            return i;
        if (budget < 0)
            return findPrefixMatchByTable(text, i);
    }
    return -1;
}

std::shared_ptr<const WildcardPattern> WildcardPattern::cached(const QString& pattern, bool foldCase)
{
    thread_local QHash<QString, std::shared_ptr<const WildcardPattern>> cache[2];
    auto& c = cache[foldCase ? 1 : 0];
    auto it = c.constFind(pattern);
    if (it != c.constEnd())
        return *it;
    auto compiled = std::make_shared<const WildcardPattern>(pattern, foldCase);
    // User patterns come and go; the analysis' own few always come back.
    if (c.size() >= 512)
        c.clear();
    c.insert(pattern, compiled);
    return compiled;
}
