/*
 * Finds car makes in ad text through a hash of first words. Rows are filed under the letters their
 * spelling begins with, so a text position costs one lookup of its word and then a comparison with
 * the few rows sharing it. The scan steps word by word, and a match must also pass the test for
 * short Russian spellings. Matches point into the row storage, so adding a row can leave earlier
 * ones dangling.
 */
#include "analysis/MakeTable.h"

#include "analysis/TextFunctions.h"

#include <algorithm>

using namespace TextFunctions;

namespace {

bool isLetter(QChar c)
{
    return isRussianLetter(c) || isLatinLetter(c);
}

bool letterAt(const QString& text, qsizetype i)
{
    return i >= 0 && i < text.size() && isLetter(text.at(i));
}

// The end of the run of letters from i.
qsizetype wordEnd(const QString& text, qsizetype i)
{
    while (i < text.size() && isLetter(text.at(i)))
        ++i;
    return i;
}

bool isSeparator(QChar c)
{
    return c == u' ' || c == u'-';
}

} // namespace

void MakeTable::add(const QString& spelling, const QString& make, const QString& model)
{
    const QString s = lower(spelling.trimmed());
    const QString m = upper(make.trimmed());
    if (s.isEmpty() || m.isEmpty())
        return;
    // The key is the leading run of letters: "land rover" is filed under "land". A spelling that
    // begins with a digit or sign has no key and is dropped.
    qsizetype first = 0;
    while (first < s.size() && isLetter(s.at(first)))
        ++first;
    if (first == 0)
        return;
    m_rows.push_back({s, m, upper(model.trimmed())});
    // The rows are kept by index: a later add may move them.
    std::vector<std::size_t>& rows = m_byFirstWord[std::u16string(reinterpret_cast<const char16_t*>(s.constData()),
                                                                  static_cast<std::size_t>(first))];
    rows.push_back(m_rows.size() - 1);
    // Longest first lets the lookup stop at its first hit; equal lengths keep the order they were
    // added in.
    std::stable_sort(rows.begin(), rows.end(), [this](std::size_t a, std::size_t b) {
        return m_rows[a].spelling.size() > m_rows[b].spelling.size();
    });
}

MakeTable::Match MakeTable::at(const QString& text, qsizetype i) const
{
    if (m_rows.empty() || !letterAt(text, i) || letterAt(text, i - 1))
        return {};
    const qsizetype end = wordEnd(text, i);
    constexpr qsizetype kLongest = 24; // no make's word is longer
    if (end - i > kLongest)
        return {};
    char16_t word[kLongest];
    for (qsizetype k = i; k < end; ++k)
        word[k - i] = lowerChar(text.at(k).unicode());
    const auto it = m_byFirstWord.find(std::u16string_view(word, static_cast<std::size_t>(end - i)));
    if (it == m_byFirstWord.end())
        return {};
    for (const std::size_t k : it->second) {
        const Row& row = m_rows[k];
        const qsizetype n = row.spelling.size();
        // The key only proves the first word whole; this also keeps "land rover" from matching in
        // "land rovers".
        if (i + n > text.size() || letterAt(text, i + n))
            continue;
        bool same = true;
        for (qsizetype j = 0; j < n && same; ++j) {
            const QChar want = row.spelling.at(j);
            const QChar got = text.at(i + j);
            // A space and a hyphen stand for each other, one for one.
            same = isSeparator(want) ? isSeparator(got) : lowerChar(got.unicode()) == want.unicode();
        }
        if (same)
            return {&row, i, i + n};
    }
    return {};
}

bool MakeTable::counts(const QString& text, const Match& m, bool firstWord)
{
    if (!m.row)
        return false;
    const QString& s = m.row->spelling;
    if (s.size() > 3 || !isRussianLetter(s.at(0)))
        return true;
    bool capitals = true;
    for (qsizetype j = m.begin; j < (firstWord ? m.begin + 1 : m.end) && capitals; ++j)
        capitals = upperChar(text.at(j).unicode()) == text.at(j).unicode();
    // One separator may stand before the figure: in "газ-53" k moves from 3 to 4 and finds the 5.
    qsizetype k = m.end;
    if (k < text.size() && isSeparator(text.at(k)))
        ++k;
    return capitals || (k < text.size() && isDigitChar(text.at(k)));
}

MakeTable::Match MakeTable::find(const QString& text, qsizetype from) const
{
    if (m_rows.empty())
        return {};
    for (qsizetype i = std::max<qsizetype>(from, 0); i < text.size(); ++i) {
        if (!isLetter(text.at(i)))
            continue;
        if (const Match m = at(text, i); counts(text, m))
            return m;
        // Stops on the character after the word, which is no letter, so the loop's own step loses
        // nothing.
        i = wordEnd(text, i);
    }
    return {};
}
