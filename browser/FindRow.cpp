/*
 * Walks the rows one way from the current one and returns the first whose text matches. It knows
 * nothing of a grid or of the pattern syntax: cell texts come through a callback, and the wildcard
 * rules come as two function objects.
 */
#include "browser/data/FindRow.h"

#include "analysis/TextFunctions.h"

namespace {

bool rowMatches(const QString& value, bool yesNo, const QString& text, const FindOptions& o, const WildcardRules& rules)
{
    const Qt::CaseSensitivity cs = o.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!o.useMask && rules.hasWildcards(text)) {
        return o.wholeField ? value.compare(text, cs) == 0 : value.contains(text, cs);
    }
    if (yesNo)
        return value == text;
    if (!o.useMask)
        return o.wholeField ? value.compare(text, cs) == 0 : value.contains(text, cs);
    // Without wholeField the pattern is widened, so "ab" becomes "*ab*".
    const QString pattern = o.wholeField ? text : QLatin1Char('*') + text + QLatin1Char('*');
    if (o.matchCase)
        return rules.matches(value, pattern);
    // Lowering both sides makes the case-sensitive matcher ignore case.
    return rules.matches(TextFunctions::lower(value), TextFunctions::lower(pattern));
}

} // namespace

int findRow(int rowCount, int currentRow, const std::function<std::optional<QString>(int)>& valueAt, bool yesNo,
            const QString& text, const FindOptions& options, const WildcardRules& rules)
{
    // With currentRow -1 a downward search begins at row 0, while an upward one ends at once.
    const int step = options.upwards ? -1 : 1;
    for (int row = currentRow + step; row >= 0 && row < rowCount; row += step) {
        const std::optional<QString> value = valueAt(row);
        if (!value)
            continue;
        if (rowMatches(*value, yesNo, text, options, rules))
            return row;
    }
    return -1;
}

WildcardRules analysisWildcardRules()
{
    return {[](const QString& value, const QString& pattern) { return TextFunctions::like(value, pattern); },
            [](const QString& text) { return TextFunctions::hasWildcards(text); }};
}
