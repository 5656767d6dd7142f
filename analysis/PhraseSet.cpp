#include "analysis/PhraseSet.h"

#include "analysis/MStrings.h"

PhraseSet::PhraseSet(const QStringList& phrases) : m_byStart(64 * 64), m_usedBuckets(64 * 64 / 64, 0)
{
    for (const QString& p : phrases) {
        if (p.isEmpty() || m_index.contains(p))
            continue;
        const int i = static_cast<int>(m_phrases.size());
        m_index.insert(p, i);
        m_phrases.append(MStrings::Upper(p));
        const QString& u = m_phrases.back();
        if (u.size() == 1)
            m_short.push_back(i);
        else {
            const std::size_t b = bucket(u.at(0).unicode(), u.at(1).unicode());
            m_byStart[b].push_back(i);
            m_usedBuckets[b / 64] |= std::uint64_t(1) << (b % 64);
        }
    }
}

PhraseSet::Hits PhraseSet::scan(const QString& text) const
{
    Hits hits;
    hits.m_set = this;
    hits.m_found.assign(static_cast<std::size_t>(m_phrases.size()), 0);
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    auto tryAt = [&](qsizetype i, int k) {
        char& found = hits.m_found[static_cast<std::size_t>(k)];
        if (found)
            return;
        const QString& p = m_phrases.at(k);
        const qsizetype m = p.size();
        if (i + m > n)
            return;
        const char16_t* q = reinterpret_cast<const char16_t*>(p.constData());
        for (qsizetype j = 0; j < m; ++j) {
            if (MStrings::UpperChar(t[i + j]) != q[j])
                return;
        }
        found = 1;
    };
    char16_t next = n > 0 ? MStrings::UpperChar(t[0]) : 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = next;
        next = i + 1 < n ? MStrings::UpperChar(t[i + 1]) : 0;
        if (i + 1 < n) {
            // Most character pairs begin no phrase: a bit tells without
            // touching the bucket lists.
            const std::size_t b = bucket(c, next);
            if ((m_usedBuckets[b / 64] >> (b % 64)) & 1) {
                for (int k : m_byStart[b])
                    tryAt(i, k);
            }
        }
        for (int k : m_short)
            tryAt(i, k);
    }
    return hits;
}

bool PhraseSet::Hits::has(const QString& phrase) const
{
    const auto it = m_set->m_index.constFind(phrase);
    Q_ASSERT(it != m_set->m_index.constEnd()); // a phrase the set was not made with
    return it != m_set->m_index.constEnd() && m_found[static_cast<std::size_t>(*it)];
}
