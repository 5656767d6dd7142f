/*
 * Builds the date and time texts that the extractors store; digit texts are checked and converted
 * first, then share dbDate's year rule and calendar check.
 */
#include "extract/ExtractDates.h"

#include <QDate>

QVariant dbDate(int year, int month, int day)
{
    // 24 becomes 2024 and 95 becomes 1995; years from 100 up stay as given.
    if (year >= 0 && year < 100)
        year += year < 30 ? 2000 : 1900;
    const QDate date(year, month, day);
    if (!date.isValid())
        return QVariant();
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QVariant dbDateFromTexts(const QString& sMonth, const QString& sDay, const QString& sYear)
{
    auto number = [](const QString& s, int* out) {
        if (s.isEmpty())
            return false;
        // Checked by hand because toInt would also accept a sign, as in "+5".
        for (const QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        *out = s.toInt();
        return true;
    };
    int m = 0, d = 0, y = 0;
    if (!number(sMonth, &m) || !number(sDay, &d) || !number(sYear, &y))
        return QVariant();
    if (sYear.size() != 2 && sYear.size() != 4)
        return QVariant();
    return dbDate(y, m, d);
}

QString addTimeText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:00"));
}
