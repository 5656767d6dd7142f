#pragma once

#include <QString>
#include <QStringView>

#include "analysis/TextSketch.h"

#include <cstdint>
#include <vector>

// A compiled wildcard pattern: "?" one character, "*" any run, "#" one digit,
// "[list]" and "[!list]" one character in or not in the list (ranges "x-y" by
// code value; "-" first or last, "!" not first, and every other character are
// plain members), any other character itself. A pattern always covers the whole
// text it is matched against.
//
// Every element but "*" takes exactly one character, so the runs between stars
// have fixed lengths and are placed leftmost, one after the other: matching
// never backtracks, and costs at most text length x pattern length steps,
// whatever a user typed.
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

    // The first 0-based start, from <= start < text length, at which the
    // pattern matches a beginning of the text from there on (as if the pattern
    // ended with "*"); -1 when none.
    qsizetype findPrefixMatch(QStringView text, qsizetype from) const;

    // False when a text of this sketch cannot hold a match anywhere: two
    // neighbouring elements of the pattern need neighbouring characters the
    // text does not have.
    bool mayMatchIn(const TextSketch& sketch) const
    {
        for (const std::uint64_t mask : m_singles) {
            if (!sketch.holdsAny(mask))
                return false;
        }
        for (const auto& [first, second] : m_pairs) {
            if (!sketch.holdsPair(first, second))
                return false;
        }
        return true;
    }

    // A compiled form of pattern from the process' cache (the analysis matches
    // the same few dozen patterns over and over), or null when the cache is
    // full. Each pattern is compiled once per process and then shared,
    // read-only, by every thread; entries live as long as the process. Safe
    // to call from any number of threads at once.
    static const WildcardPattern* cached(const QString& pattern, bool foldCase);

private:
    enum class Kind : std::uint8_t { Literal, AnyChar, Digit, Set, NotSet };
    struct Token
    {
        Kind kind;
        char16_t ch;
        std::uint32_t first; // index into m_ranges (Set, NotSet)
        std::uint32_t count;
    };
    // A run of tokens between stars, and the token its search looks for first.
    struct Segment
    {
        std::size_t begin;
        qsizetype length;
        qsizetype anchor;        // offset of the token searched for
        char16_t anchorChars[2]; // the characters a literal anchor accepts
        bool literalAnchor;
        // An anchor that takes one or two runs of characters (a digit, a
        // list of letters) and none above the table: the runs.
        bool rangeAnchor = false;
        char16_t anchorRanges[2][2] = {};
    };

    bool tokenMatches(const Token& t, char16_t c) const;
    bool accepts(std::size_t k, char16_t c) const;
    bool segmentAt(const Segment& s, const char16_t* text, qsizetype at) const;
    // First j >= from with the segment at j ending by limit; -1 when none.
    qsizetype findSegment(const Segment& s, QStringView text, qsizetype from, qsizetype limit) const;

    static constexpr char16_t kTableEnd = 0x500;
    static constexpr std::size_t kTableWords = kTableEnd / 64;
    std::vector<Token> m_tokens;
    std::vector<std::pair<char16_t, char16_t>> m_ranges;
    std::vector<std::uint64_t> m_tables; // kTableWords per token: which characters it accepts
    std::vector<Segment> m_segments;     // one more than there are stars
    // The most telling pairs of neighbouring elements, as the sketch classes
    // each element takes.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_pairs;
    // The classes of the most selective single elements.
    std::vector<std::uint64_t> m_singles;
    bool m_fold = false;
};
