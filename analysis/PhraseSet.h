#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "analysis/TextSketch.h"

#include <cstdint>
#include <vector>

// A fixed list of phrases looked for in a text all at once, without regard to
// case (Latin and Russian letters): one pass tells which of them occur, where
// a search per phrase would pass over the text once for each.
class PhraseSet
{
public:
    explicit PhraseSet(const QStringList& phrases);

    class Hits
    {
    public:
        // Whether phrase, one of the set's, occurs in the scanned text.
        bool has(const QString& phrase) const;
        // Whether the phrase at index (PhraseSet::indexOf) occurs.
        bool at(int index) const { return index >= 0 && m_found[static_cast<std::size_t>(index)]; }

    private:
        friend class PhraseSet;
        const PhraseSet* m_set = nullptr;
        std::vector<char> m_found;
    };

    Hits scan(const QString& text) const;
    // The index of one of the set's phrases for Hits::at; -1 for another text.
    int indexOf(const QString& phrase) const { return m_index.value(phrase, -1); }

private:
    // Phrases are filed by the sketch classes of their first two characters.
    static std::size_t bucket(char16_t first, char16_t second)
    {
        return (std::size_t(TextSketch::classOf(first)) << 6) | std::size_t(TextSketch::classOf(second));
    }
    std::uint64_t m_id = 0;                  // tells sets apart in Hits::has's per-thread slots
    QStringList m_phrases;                   // upper-cased
    QHash<QString, int> m_index;             // as given -> position in m_phrases
    std::vector<std::vector<int>> m_byStart; // bucket of the first two characters -> phrases of two or more
    std::uint64_t m_usedBuckets[64] = {};    // per first class: the second classes whose bucket holds a phrase
    std::vector<int> m_short;                // phrases of one character
    std::vector<std::uint8_t> m_classes;     // every phrase's characters as sketch classes, one after the other
    std::vector<std::size_t> m_classesAt;    // phrase -> where its classes begin
};
