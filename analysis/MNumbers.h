#pragma once

#include <QList>
#include <QString>

// Small integer and number-conversion functions.
namespace MNumbers {

qint32 Max(qint32 a, qint32 b);
qint32 Min(qint32 a, qint32 b);
// The smallest value above 0; 0 when none is.
qint16 MinPositive(const QList<qint16>& values);
// The decimal separator of the user's locale.
QString DecimalSeparator();
// The number a text stands for: optional spaces and sign, digits and at most
// one decimal separator, "," or "." alike. Anything else throws KvError
// (TypeMismatch).
double ToDouble(const QString& text);
// The shortest positional text that reads back as value (no exponent, no
// trailing fractional zeros), with the locale's decimal separator.
QString ShortestText(double value);
// The same with "." whatever the locale, for values that go into SQL or JSON.
QString ShortestTextC(double value);
// value rounded to the nearest whole number, a half to the even neighbour,
// written as digits (with "-" when negative).
QString RoundedText(double value);
// Whether text is a whole number that RoundedText(ToDouble(text)) writes back
// as it stands: one to fifteen digits, no leading zero but for "0" itself.
bool IsPlainWholeNumber(const QString& text);

} // namespace MNumbers
