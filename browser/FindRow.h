#pragma once

#include <QString>

#include <functional>
#include <optional>

// What the find dialog asks for besides the text.
struct FindOptions
{
    bool wholeField = false; // the value equals the text, or the mask matches all of it
    bool matchCase = false;
    bool useMask = false; // the text is a wildcard pattern
    bool upwards = false;
};

// The wildcard matcher of the analysis library: whether the whole value
// matches the pattern (case-sensitive), and whether a text holds any of the
// pattern characters.
struct WildcardRules
{
    std::function<bool(const QString& value, const QString& pattern)> matches;
    std::function<bool(const QString& text)> hasWildcards;
};

// The rules of the analysis library's matcher.
WildcardRules analysisWildcardRules();

// The row of the next match for text, starting beside currentRow (below it,
// or above it when upwards) and not wrapping round; -1 when none. valueAt(row)
// gives a row's value as text, nothing for a Null (which never matches); for
// a yes/no column (yesNo) it gives "-1" or "0", compared exactly with text.
// Without the mask, a text holding pattern characters is looked for as a plain
// substring; otherwise the text (or, with the mask, the pattern) is looked
// for anywhere in the value.
int findRow(int rowCount, int currentRow, const std::function<std::optional<QString>(int)>& valueAt, bool yesNo,
            const QString& text, const FindOptions& options, const WildcardRules& rules);
