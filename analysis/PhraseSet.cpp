#include "analysis/PhraseSet.h"

#include "analysis/CharScan.h"
#include "analysis/TextFunctions.h"

#include <atomic>

PhraseSet::PhraseSet(const QStringList& phrases) : m_byStart(64 * 64)
{
    static std::atomic<std::uint64_t> lastId{0};
    m_id = ++lastId;
    for (const QString& p : phrases) {
        if (p.isEmpty() || m_index.contains(p))
            continue;
        const int i = static_cast<int>(m_phrases.size());
        m_index.insert(p, i);
        m_phrases.append(TextFunctions::upper(p));
        const QString& u = m_phrases.back();
        m_classesAt.push_back(m_classes.size());
        for (QChar c : u)
            m_classes.push_back(static_cast<std::uint8_t>(TextSketch::classOf(c.unicode())));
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
    const qsizetype n = text.size();
    // A sketched text rules out most phrases at once; when few are left,
    // they are looked for one by one.
    if (const TextSketch* sketch = TextSketch::of(text)) {
        constexpr int kFew = 12;
        int candidates[kFew];
        int count = 0;
        for (qsizetype k = 0; k < m_phrases.size() && count <= kFew; ++k) {
            if (!sketch->mayHoldClasses(m_classes.data() + m_classesAt[static_cast<std::size_t>(k)],
                                        m_phrases.at(k).size()))
                continue;
            if (count < kFew)
                candidates[count] = static_cast<int>(k);
            ++count;
        }
        if (count <= kFew) {
            for (int c = 0; c < count; ++c) {
                const QString& p = m_phrases.at(candidates[c]);
                hits.m_found[static_cast<std::size_t>(candidates[c])] =
                    TextFunctions::find(QStringView(text), QStringView(p), false) >= 0;
            }
            return hits;
        }
    }
    // The text upper-cased once, eight characters a step.
    char16_t local[512];
    std::vector<char16_t> heap;
    char16_t* u = local;
    if (n > qsizetype(std::size(local))) {
        heap.resize(static_cast<std::size_t>(n));
        u = heap.data();
    }
    foldCase(reinterpret_cast<const char16_t*>(text.constData()), u, n, true);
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
            if (u[i + j] != q[j])
                return;
        }
        found = 1;
    };
    // Most character pairs begin no phrase: a bit tells without touching
    // the bucket lists.
    unsigned first = n > 0 ? unsigned(TextSketch::classOf(u[0])) : 0;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const unsigned second = unsigned(TextSketch::classOf(u[i + 1]));
        if ((m_usedBuckets[first] >> second) & 1) {
            for (int k : m_byStart[(std::size_t(first) << 6) | second])
                tryAt(i, k);
        }
        first = second;
    }
    if (!m_short.empty()) {
        for (qsizetype i = 0; i < n; ++i) {
            for (int k : m_short)
                tryAt(i, k);
        }
    }
    return hits;
}

bool PhraseSet::Hits::has(const QString& phrase) const
{
    // The callers ask with the same few literals for every ad: a slot chosen
    // by the phrase's address remembers where it stands without hashing it.
    // The slot's copy shares the phrase's characters when it was made from
    // the same string, and keeps that buffer alive and unchanged, so one
    // buffer of the same length is the same phrase.
    struct Slot
    {
        std::uint64_t set = 0;
        QString text;
        std::size_t index = 0;
    };
    thread_local Slot recent[256];
    Slot& slot = recent[(reinterpret_cast<quintptr>(phrase.constData()) >> 3) & 255];
    if (slot.set == m_set->m_id && slot.text.constData() == phrase.constData() && slot.text.size() == phrase.size() &&
        slot.index < m_found.size())
        return m_found[slot.index];

    const auto it = m_set->m_index.constFind(phrase);
    Q_ASSERT(it != m_set->m_index.constEnd()); // a phrase the set was not made with
    if (it == m_set->m_index.constEnd())
        return false;
    slot.set = m_set->m_id;
    slot.text = phrase;
    slot.index = static_cast<std::size_t>(*it);
    return m_found[slot.index];
}
