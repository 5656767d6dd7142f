#include "analysis/MNumbers.h"

#include "analysis/KvError.h"

#include <QLocale>

#include <cmath>

namespace MNumbers {

qint32 Max(qint32 a, qint32 b)
{
    return a > b ? a : b;
}

qint32 Min(qint32 a, qint32 b)
{
    return a < b ? a : b;
}

qint16 MinPositive(const QList<qint16>& values)
{
    qint16 best = 0;
    for (qint16 v : values) {
        if (v > 0 && (best == 0 || v < best))
            best = v;
    }
    return best;
}

QString DecimalSeparator()
{
    return QLocale().decimalPoint();
}

double ToDouble(const QString& text)
{
    // Read by hand so that "," and "." both work whatever the locale, and
    // nothing but a plain decimal figure passes.
    QByteArray plain;
    plain.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpaces = [&]() {
        while (i < n && text.at(i) == u' ')
            ++i;
    };
    skipSpaces();
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        plain.append(text.at(i) == u'-' ? '-' : '+');
        ++i;
        skipSpaces();
    }
    int digits = 0;
    bool separator = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9') {
            plain.append(static_cast<char>(c.unicode()));
            ++digits;
        } else if ((c == u',' || c == u'.') && !separator) {
            plain.append('.');
            separator = true;
        } else {
            break;
        }
    }
    skipSpaces();
    if (i != n || digits == 0)
        throw KvError(QStringLiteral("Type mismatch"), KvError::TypeMismatch);
    bool ok = false;
    const double v = QString::fromLatin1(plain).toDouble(&ok);
    if (!ok)
        throw KvError(QStringLiteral("Type mismatch"), KvError::TypeMismatch);
    return v;
}

QString ShortestTextC(double value)
{
    QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

QString ShortestText(double value)
{
    QString s = ShortestTextC(value);
    const QString sep = DecimalSeparator();
    if (sep != u".")
        s.replace(u'.', sep);
    return s;
}

QString RoundedText(double value)
{
    const double r = std::nearbyint(value);
    if (!std::isfinite(r))
        throw KvError(QStringLiteral("Overflow"), KvError::TypeMismatch);
    return ShortestTextC(r);
}

} // namespace MNumbers
