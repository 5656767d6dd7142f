#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The makes the model reading knows: each spelling of a make as ads write it
// (either script, case forms, words of a make of several words) with the make
// it names, and the popular model names that name their make where the make
// is not written. The database fills it from tblMakes; tests add rows of their
// own.
class MakeTable
{
public:
    struct Row
    {
        QString spelling; // lower case; words separated by a space or a hyphen
        QString make;     // upper case, as the Model column begins
        QString model;    // upper case for a model name, empty for a spelling of the make
    };
    struct Match
    {
        const Row* row = nullptr;
        qsizetype begin = -1;
        qsizetype end = -1; // just after the spelling
    };

    // spelling is taken in lower case; an empty spelling or make is passed over.
    void add(const QString& spelling, const QString& make, const QString& model = QString());
    bool isEmpty() const { return m_rows.empty(); }

    // The row whose spelling stands at i as whole words (the longest when
    // several do); no row when none.
    Match at(const QString& text, qsizetype i) const;
    // The first row standing from i on, each word of the text tried in turn.
    // A Russian spelling of three letters or less is also a word of its own
    // ("газ", "ока"): it counts only in capitals or before a figure.
    Match find(const QString& text, qsizetype from) const;
    // Whether a match of at counts by find's rule for short Russian spellings;
    // as the ad's first word a capital first letter is enough ("Дэу").
    static bool counts(const QString& text, const Match& m, bool firstWord = false);

private:
    // Looked up by a lower-cased word in a buffer, without a string made for it.
    struct WordHash
    {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view w) const { return std::hash<std::u16string_view>()(w); }
    };
    std::vector<Row> m_rows;
    std::unordered_map<std::u16string, std::vector<std::size_t>, WordHash, std::equal_to<>>
        m_byFirstWord; // longest spelling first
};
