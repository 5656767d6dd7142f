#include "analysis/NumberFunctions.h"

#include "analysis/KvError.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace NumberFunctions {

qint32 max(qint32 a, qint32 b)
{
    return a > b ? a : b;
}

qint32 min(qint32 a, qint32 b)
{
    return a < b ? a : b;
}

qint16 minPositive(const QList<qint16>& values)
{
    // 0 doubles as "none yet", which is why zero and negative values are skipped: {0, 9, 4} gives
    // 4.
    qint16 best = 0;
    for (qint16 v : values) {
        if (v > 0 && (best == 0 || v < best))
            best = v;
    }
    return best;
}

QString decimalSeparator()
{
    return QLocale().decimalPoint();
}

double toDouble(const QString& text)
{
    // Read by hand so that "," and "." both work whatever the locale, and
    // nothing but a plain decimal figure passes.
    char plain[64];
    // Counts every character, also those spilled into longer, and so tells afterwards whether
    // plain alone holds the figure.
    std::size_t used = 0;
    std::string longer; // for figures that do not fit plain
    auto put = [&](char c) {
        if (used < sizeof plain)
            plain[used] = c;
        else
            longer.push_back(c);
        ++used;
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpaces = [&]() {
        while (i < n && text.at(i) == u' ')
            ++i;
    };
    skipSpaces();
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
        skipSpaces();
    }
    int digits = 0;
    bool separator = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9') {
            put(static_cast<char>(c.unicode()));
            ++digits;
        } else if ((c == u',' || c == u'.') && !separator) {
            // std::from_chars knows only the point, whatever the locale.
            put('.');
            separator = true;
        } else {
            break;
        }
    }
    skipSpaces();
    // A second separator stops the loop early, so "1.2.3" fails on i != n; a lone sign or comma
    // fails on the digit count.
    if (i != n || digits == 0)
        throw KvError(QStringLiteral("Type mismatch"), KvError::Kind::TypeMismatch);
    double v = 0;
    std::from_chars_result r;
    if (used <= sizeof plain) {
        r = std::from_chars(plain, plain + used, v);
    } else {
        longer.insert(0, plain, sizeof plain);
        r = std::from_chars(longer.data(), longer.data() + longer.size(), v);
    }
    // A figure too large or too small for a double is no number.
    if (r.ec != std::errc())
        throw KvError(QStringLiteral("Type mismatch"), KvError::Kind::TypeMismatch);
    return negative ? -v : v;
}

QString shortestTextC(double value)
{
    // Whole numbers, the usual case, as integers (the same digits).
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qlonglong>(value));
    QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

QString shortestText(double value)
{
    QString s = shortestTextC(value);
    const QString sep = decimalSeparator();
    if (sep != u".")
        s.replace(u'.', sep);
    return s;
}

QString roundedText(double value)
{
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(value);
    if (!std::isfinite(r))
        throw KvError(QStringLiteral("Overflow"), KvError::Kind::TypeMismatch);
    return shortestTextC(r);
}

bool isPlainWholeNumber(const QString& text)
{
    const qsizetype n = text.size();
    // "007" would come back as "7", and fifteen digits stay within what a double holds exactly.
    if (n < 1 || n > 15 || (n > 1 && text.front() == u'0'))
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace NumberFunctions
