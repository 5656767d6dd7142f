#include "analysis/PhraseSet.h"

#include "analysis/MStrings.h"

PhraseSet::PhraseSet(const QStringList& phrases) : m_byFirst(kBuckets)
{
    for (const QString& p : phrases) {
        if (p.isEmpty() || m_index.contains(p))
            continue;
        const int i = static_cast<int>(m_phrases.size());
        m_index.insert(p, i);
        m_phrases.append(MStrings::Upper(p));
        const char16_t first = m_phrases.back().at(0).unicode();
        if (first < kBuckets)
            m_byFirst[first].push_back(i);
        else
            m_otherFirst.push_back(i);
    }
}

PhraseSet::Hits PhraseSet::scan(const QString& text) const
{
    Hits hits;
    hits.m_set = this;
    hits.m_found.assign(static_cast<std::size_t>(m_phrases.size()), false);
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    auto tryAt = [&](qsizetype i, int k) {
        if (hits.m_found[static_cast<std::size_t>(k)])
            return;
        const QString& p = m_phrases.at(k);
        const qsizetype m = p.size();
        if (i + m > n)
            return;
        const char16_t* q = reinterpret_cast<const char16_t*>(p.constData());
        for (qsizetype j = 1; j < m; ++j) {
            if (MStrings::UpperChar(t[i + j]) != q[j])
                return;
        }
        hits.m_found[static_cast<std::size_t>(k)] = true;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = MStrings::UpperChar(t[i]);
        if (c < kBuckets) {
            for (int k : m_byFirst[c])
                tryAt(i, k);
        }
        for (int k : m_otherFirst) {
            if (MStrings::UpperChar(m_phrases.at(k).at(0).unicode()) == c)
                tryAt(i, k);
        }
    }
    return hits;
}

bool PhraseSet::Hits::has(const QString& phrase) const
{
    const auto it = m_set->m_index.constFind(phrase);
    Q_ASSERT(it != m_set->m_index.constEnd()); // a phrase the set was not made with
    return it != m_set->m_index.constEnd() && m_found[static_cast<std::size_t>(*it)];
}
