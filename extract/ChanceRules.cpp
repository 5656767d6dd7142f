// The page rules of ChanceExtractor: pure functions of a snapshot and of texts.
#include "extract/ChanceExtractor.h"

#include "analysis/TextFunctions.h"
#include "extract/ExtractDates.h"

#include <QDate>
#include <QLocale>

using namespace TextFunctions;

QString ChanceExtractor::hostOf(const QString& root)
{
    QString host = root;
    const qsizetype scheme = host.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        host = host.mid(scheme + 3);
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host = host.mid(4);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

bool ChanceExtractor::isFormTitle(const QString& title, const QString& host)
{
    // A host from the settings never holds pattern characters; one that did would find no title.
    if (hasWildcards(host))
        return false;
    // The title must hold the host in capitals and, somewhere after it, the phrase; the stars
    // allow other text around both.
    return like(title, QStringLiteral("*") + upper(host) + QStringLiteral("*Найти объявление*"));
}

QList<ChanceExtractor::Row> ChanceExtractor::rows(const PageSnapshot& doc)
{
    QList<Row> rows;
    for (const PageElement& e : doc.elements) {
        if (e.tag != QLatin1String("INPUT") || e.type != QLatin1String("checkbox"))
            continue;
        // The checkbox leads to its row: its parent is taken as the cell and the parent's parent
        // as the row. Rows whose cell 1 is empty are left out.
        const int parent = e.parent;
        const int row = parent >= 0 ? doc.elements.at(parent).parent : -1;
        const QString cell = doc.cellText(row, 1);
        if (cell.isEmpty())
            continue;
        // Only the first line becomes the ad text; the whole cell is kept beside it because
        // pubDateFromCell reads the date from the last line.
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

// Works in steps that build on each other: the leading number goes first so that the heading is at
// the start of the text, and the telephone notes are cut down afterwards.
QString ChanceExtractor::rewriteAd(const QString& prepared)
{
    QString text = prepared;

    // A leading number of one to four digits and a full stop.
    if (likeNoCase(text, QStringLiteral("#.*")) || likeNoCase(text, QStringLiteral("##.*")) ||
        likeNoCase(text, QStringLiteral("###.*")) || likeNoCase(text, QStringLiteral("####.*")))
        text = trim(text.mid(text.indexOf(QLatin1Char('.')) + 1));

    // A heading that the body repeats: "ВАЗ: ВАЗ-21063, ..." becomes "ВАЗ 21063: ...".
    const qsizetype k = find(text, QStringLiteral(": "), true);
    // Only a colon within the first 24 characters can end a heading. The body may repeat it with
    // dashes for spaces: for "Alfa Romeo: Alfa-Romeo 33", k is 10 and the dashed form matches.
    if (k >= 0 && k < 24) {
        const QString heading = left(text, k);
        const QString body = trim(mid(text, k + 1));
        QString dashed = heading;
        dashed.replace(QLatin1Char(' '), QLatin1Char('-'));
        if (startsWith(body, heading, false) || startsWith(body, dashed, false)) {
            // Extends the heading over the rest of the model word. In "ВАЗ-21063, ..." i runs from
            // 3 to 9 and stops at the comma, so the colon goes in after "21063".
            qsizetype i = heading.size();
            while (i < body.size() && (isWordChar(body.at(i), true) || body.at(i) == QLatin1Char('-')))
                ++i;
            text = left(body, i) + QLatin1Char(':') + mid(body, i);
            text = tidyPunctuation(text, 1);
            // Looks no further than one character past the heading's length, so the dash in
            // "ВАЗ-21063" becomes a space while dashes later in the text stay.
            const qsizetype dash = left(text, k + 1).indexOf(QLatin1Char('-'));
            if (dash >= 0)
                text[dash] = QLatin1Char(' ');
        }
    }

    // Telephone notes: the site writes "Т." with an optional bracketed code.
    qsizetype p = -1;
    // Six characters are "Т.(0) " with its space, which leaves the second "Т." in place; the 812
    // form below takes eight for the same reason.
    if (likeNoCase(text, QStringLiteral("*Т.(0) Т.*")) && (p = likePos(text, QStringLiteral("Т.(0) Т.*"), false)) >= 0)
        text.remove(p, 6);
    if (likeNoCase(text, QStringLiteral("*Т.(812) Т.*")) &&
        (p = likePos(text, QStringLiteral("Т.(812) Т.*"), false)) >= 0)
        text.remove(p, 8);
    if (likeNoCase(text, QStringLiteral("* Т.(#) Т.*")) || likeNoCase(text, QStringLiteral("* Т.(##) Т.*")) ||
        likeNoCase(text, QStringLiteral("* Т.(###) Т.*")) || likeNoCase(text, QStringLiteral("* Т.(####) Т.*"))) {
        p = likePos(text, QStringLiteral(" Т.(#*"), false);
        // The longest note matched, a space and "Т.(####)" with the space after it left standing,
        // is 9 characters. The limit of 10 therefore keeps text between two distant notes from
        // being removed.
        const qsizetype q = findLast(text, QStringLiteral(" Т."), false);
        // The note with its bracketed code that stands before the last " Т.".
        if (p >= 0 && q > p && q - p < 10)
            text.remove(p, q - p);
    }
    // "(8921)" becomes "(921)". The loop ends because a bracket with three digits no longer
    // matches.
    while ((p = likePos(text, QStringLiteral("(8###)*"), false)) >= 0)
        text.remove(p + 1, 1); // the "8" after the bracket at p
    // Of two bracketed codes in a row the first is dropped: "(812)(921)" leaves "(921)".
    if (likeNoCase(text, QStringLiteral("*(###)(##*)*")) &&
        (p = likePos(text, QStringLiteral("(###)(##*)*"), false)) >= 0)
        text.remove(p, 5);

    return tidyPunctuation(text, 1);
}

QVariant ChanceExtractor::pubDateFromCell(const QString& cellText, const QDate& today)
{
    QString cell = cellText;
    cell.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Without a line feed lastIndexOf gives -1 and the whole cell is taken. From a last line
    // "[12.05 (x)]" the steps below drop "(x)", then the square brackets, and leave "12.05".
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

    // A bare time means today. It has to be tested before the switch, because it is five
    // characters long like a day and month.
    if (like(word, QStringLiteral("##:##")))
        return dbDate(today.year(), today.month(), today.day());
    // The length picks the form: 5 is dd.mm in the current year, 8 is dd.mm.yy, 10 is dd.mm.yyyy.
    // The separators are not checked, but non-digits in the parts give a null value.
    switch (word.size()) {
    case 5:
        return dbDateFromTexts(word.mid(3, 2), word.mid(0, 2), QString::number(today.year()).right(2));
    case 8:
        return dbDateFromTexts(word.mid(3, 2), word.mid(0, 2), word.right(2));
    case 10:
        return dbDateFromTexts(word.mid(3, 2), word.mid(0, 2), word.right(4));
    default: {
        // Any other word: a date when the usual date forms read it unchanged.
        for (const QString& format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("d.M.yyyy")}) {
            // A nine-character "15.3.2024", for example, is read here by the second format and
            // becomes "2024-03-15".
            const QDate date = QDate::fromString(word, format);
            if (date.isValid())
                return date.toString(QStringLiteral("yyyy-MM-dd"));
        }
        return QVariant();
    }
    }
}

// "$ 4500" gives 4500. A cell with at most one character left after the dollar sign is removed, or
// one that is not a plain number such as "4 500", gives a null value, and storeAds then turns to
// the ad's text.
QVariant ChanceExtractor::priceFromCell(const QString& cell)
{
    QString price = cell;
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
