#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A compiled wildcard pattern: "?" one character, "*" any run, "#" one digit,
// "[list]" and "[!list]" one character in or not in the list (ranges "x-y" by
// code value; "-" first or last, "!" not first, and every other character are
// plain members), any other character itself. A pattern always covers the whole
// text it is matched against.
//
// Matching never backtracks more than once per star: a whole-text match costs at
// most text length x pattern length steps, and so does a search for the first
// start (findPrefixMatch), whatever the user typed.
class WildcardPattern
{
public:
    // foldCase: compare Latin and Russian letters without regard to case (the
    // pattern and each text character are upper-cased). Throws KvError
    // (InvalidPattern) for an unclosed list or a range whose first character has
    // the higher code.
    explicit WildcardPattern(QStringView pattern, bool foldCase = false);

    // Whether the whole text matches.
    bool matches(QStringView text) const;

    // The first 0-based start >= from at which the pattern matches a beginning
    // of the text from there on (as if the pattern ended with "*"); -1 when none.
    qsizetype findPrefixMatch(QStringView text, qsizetype from) const;

    // A compiled form of pattern from a small per-thread cache; the analysis
    // matches the same few dozen patterns over and over.
    static std::shared_ptr<const WildcardPattern> cached(const QString& pattern, bool foldCase);

private:
    enum class Kind : std::uint8_t { Literal, AnyChar, Digit, Star, Set, NotSet };
    struct Token
    {
        Kind kind;
        char16_t ch;
        std::uint32_t first; // index into m_ranges (Set, NotSet)
        std::uint32_t count;
    };

    bool tokenMatches(const Token& t, char16_t c) const;
    char16_t textChar(QChar c) const;
    bool prefixMatchAt(QStringView text, qsizetype start, qsizetype& budget) const;
    qsizetype findPrefixMatchByTable(QStringView text, qsizetype from) const;

    std::vector<Token> m_tokens;
    std::vector<std::pair<char16_t, char16_t>> m_ranges;
    bool m_fold = false;
};
