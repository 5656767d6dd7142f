#pragma once

#include <QDateTime>
#include <QVariant>

// A date of the database ("YYYY-MM-DD") from its parts; a two-digit year
// reads 00–29 as 20xx and 30–99 as 19xx. A null QVariant when the parts
// name no real date.
QVariant dbDate(int year, int month, int day);
// The same from digit texts (month, day, year of 2 or 4 digits); null when
// any part is not a number.
QVariant dbDateFromTexts(const QString& sMonth, const QString& sDay, const QString& sYear);

// A run's time stamp as stored: the local time to the minute, "YYYY-MM-DD HH:MM:00".
QString addTimeText(const QDateTime& when);
