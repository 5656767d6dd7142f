#pragma once

#include <QList>
#include <QString>

// Small integer and number-conversion functions.
namespace NumberFunctions {

qint32 max(qint32 a, qint32 b);
qint32 min(qint32 a, qint32 b);
// The smallest value above 0; 0 when none is.
qint16 minPositive(const QList<qint16>& values);
// The decimal separator of the user's locale.
QString decimalSeparator();
// The number a text stands for: optional spaces and sign, digits and at most
// one decimal separator, "," or "." alike. Anything else throws KvError
// (TypeMismatch).
double toDouble(const QString& text);
// The shortest positional text that reads back as value (no exponent, no
// trailing fractional zeros), with the locale's decimal separator.
QString shortestText(double value);
// The same with "." whatever the locale, for values that go into SQL or JSON.
QString shortestTextC(double value);
// value rounded to the nearest whole number, a half to the even neighbour,
// written as digits (with "-" when negative).
QString roundedText(double value);
// Whether text is a whole number that roundedText(toDouble(text)) writes back
// as it stands: one to fifteen digits, no leading zero but for "0" itself.
bool isPlainWholeNumber(const QString& text);

} // namespace NumberFunctions
