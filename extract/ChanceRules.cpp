// The page rules of CChance: pure functions of a snapshot and of texts.
#include "extract/CChance.h"

#include "extract/ExtractDates.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

namespace {

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
           (u >= u'А' && u <= u'я') || u == u'Ё' || u == u'ё';
}

// The clean-up cycle the ad analysis uses, once.
QString tidyOnce(QString s)
{
    static const std::pair<const char*, const char*> steps[] = {
        {" .", ". "}, {" ,", ", "}, {" ;", "; "}, {" :", ": "}, {"  ", " "}, {"::", ":"}, {":.", ":"},
        {":,", ":"},  {":;", ":"},  {"( ", "("},  {" )", ")"},  {",,", ","}, {",.", "."}, {"..", "."},
    };
    for (const auto& [from, to] : steps)
        s.replace(QLatin1String(from), QLatin1String(to));
    return s;
}

// Where a match of re begins in text, searching from the second character
// on (a match at the very start is not reported); -1 when none.
qsizetype matchFrom2nd(const QString& text, const QRegularExpression& re)
{
    for (qsizetype i = 1; i < text.size(); ++i)
        if (re.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
                .hasMatch())
            return i;
    return -1;
}

QRegularExpression ci(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

QString CChance::HostOf(const QString& sRoot)
{
    QString host = sRoot;
    const qsizetype scheme = host.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        host = host.mid(scheme + 3);
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host = host.mid(4);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

bool CChance::IsFormTitle(const QString& sTitle, const QString& sHost)
{
    const QString host = sHost.toUpper();
    const qsizetype at = sTitle.indexOf(host);
    return at >= 0 && sTitle.indexOf(QStringLiteral("Найти объявление"), at + host.size()) >= 0;
}

QList<CChance::Row> CChance::Rows(const PageSnapshot& doc)
{
    QList<Row> rows;
    for (const PageElement& e : doc.elements) {
        if (e.tag != QLatin1String("INPUT") || e.type != QLatin1String("checkbox"))
            continue;
        const int parent = e.parent;
        const int row = parent >= 0 ? doc.elements.at(parent).parent : -1;
        const QString cell = doc.cellText(row, 1);
        if (cell.isEmpty())
            continue;
        QString first = cell;
        const qsizetype lf = first.indexOf(QLatin1Char('\n'));
        if (lf >= 0)
            first = first.left(lf);
        if (first.endsWith(QLatin1Char('\r')))
            first.chop(1);
        rows << Row{first, cell, doc.cellText(row, 2)};
    }
    return rows;
}

QString CChance::RewriteAd(const QString& sPrepared)
{
    QString text = sPrepared;

    // A leading number of one to four digits and a full stop.
    static const QRegularExpression leading(QStringLiteral("^[0-9]{1,4}\\."));
    if (leading.match(text).hasMatch())
        text = text.mid(text.indexOf(QLatin1Char('.')) + 1).trimmed();

    // A heading that the body repeats: "ВАЗ: ВАЗ-21063, ..." becomes "ВАЗ 21063: ...".
    const qsizetype colon = text.indexOf(QLatin1String(": "));
    const qsizetype k = colon + 1; // 1-based
    if (k > 0 && k < 25) {
        const QString heading = text.left(colon);
        const QString body = text.mid(colon + 1).trimmed();
        QString dashed = heading;
        dashed.replace(QLatin1Char(' '), QLatin1Char('-'));
        if (body.startsWith(heading, Qt::CaseInsensitive) || body.startsWith(dashed, Qt::CaseInsensitive)) {
            qsizetype i = heading.size(); // 0-based index of the 1-based position len + 1
            while (i < body.size() && (isWordChar(body.at(i)) || body.at(i) == QLatin1Char('-')))
                ++i;
            text = body.left(i) + QLatin1Char(':') + body.mid(i);
            text = tidyOnce(text);
            const qsizetype dash = text.left(k).indexOf(QLatin1Char('-'));
            if (dash >= 0)
                text[dash] = QLatin1Char(' ');
        }
    }

    // Telephone notes "Т." with an optional bracketed code.
    qsizetype p = matchFrom2nd(text, ci(QStringLiteral("Т\\.\\(0\\) Т\\.")));
    if (p >= 0)
        text.remove(p, 6);
    p = matchFrom2nd(text, ci(QStringLiteral("Т\\.\\(812\\) Т\\.")));
    if (p >= 0)
        text.remove(p, 8);
    static const QRegularExpression noteBeforeLast = ci(QStringLiteral(" Т\\.\\([0-9]{1,4}\\) Т\\."));
    if (noteBeforeLast.match(text).hasMatch()) {
        p = matchFrom2nd(text, ci(QStringLiteral(" Т\\.\\([0-9]")));
        const qsizetype q = text.lastIndexOf(QStringLiteral(" Т."), -1, Qt::CaseInsensitive);
        if (p >= 0 && q >= 0 && q - p < 10 && q > p)
            text.remove(p, q - p);
    }
    static const QRegularExpression eight = ci(QStringLiteral("\\(8[0-9]{3}\\)"));
    while ((p = matchFrom2nd(text, eight)) >= 0)
        text.remove(p + 1, 1);
    p = matchFrom2nd(text, ci(QStringLiteral("\\([0-9]{3}\\)\\([0-9]{2}.*\\)")));
    if (p >= 0)
        text.remove(p, 5);

    return tidyOnce(text);
}

QVariant CChance::PubDateFromCell(const QString& sCell, const QDate& today)
{
    QString cell = sCell;
    cell.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString word = cell.mid(cell.lastIndexOf(QLatin1Char('\n')) + 1);
    const qsizetype open = word.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const qsizetype close = word.indexOf(QLatin1Char(')'), open);
        if (close >= 0) {
            word.remove(word.mid(open, close - open + 1));
            word = word.trimmed();
        }
    }
    word.remove(QLatin1Char('['));
    word.remove(QLatin1Char(']'));
    word = word.trimmed();
    const qsizetype space = word.indexOf(QLatin1Char(' '));
    if (space >= 0)
        word = word.left(space).trimmed();

    static const QRegularExpression time(QStringLiteral("^[0-9]{2}:[0-9]{2}$"));
    if (time.match(word).hasMatch())
        return DbDate(today.year(), today.month(), today.day());
    switch (word.size()) {
    case 5:
        return DbDateFromTexts(word.mid(3, 2), word.mid(0, 2), QString::number(today.year()).right(2));
    case 8:
        return DbDateFromTexts(word.mid(3, 2), word.mid(0, 2), word.right(2));
    case 10:
        return DbDateFromTexts(word.mid(3, 2), word.mid(0, 2), word.right(4));
    default: {
        // Any other word: a date when the usual date forms read it unchanged.
        for (const QString& format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("d.M.yyyy")}) {
            const QDate date = QDate::fromString(word, format);
            if (date.isValid())
                return date.toString(QStringLiteral("yyyy-MM-dd"));
        }
        return QVariant();
    }
    }
}

QVariant CChance::PriceFromCell(const QString& sCell)
{
    QString price = sCell;
    price.remove(QLatin1Char('$'));
    price = price.trimmed();
    if (price.size() <= 1)
        return QVariant();
    bool ok = false;
    const double value = price.toDouble(&ok);
    if (!ok)
        return QVariant();
    return value;
}
