// The page rules of AnyPageExtractor that need no ad analysis.
#include "extract/AnyPageExtractor.h"

#include "extract/PageFunctions.h"

#include <QUrl>

QString urlNewStartHint()
{
    return QStringLiteral("Для нового извлечения введите другой адрес и нажмите кнопку \"Переход\".");
}

namespace {

// White space a paragraph's text collapses: runs of it read as one space,
// none at the paragraph's ends.
bool collapses(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// What a paragraph holding line reads: the HTML parser drops NUL characters.
QString paragraphText(const QString& line)
{
    QString out;
    out.reserve(line.size());
    bool space = false;
    for (const QChar c : line) {
        if (collapses(c)) {
            space = !out.isEmpty();
            continue;
        }
        if (c.unicode() == 0)
            continue;
        if (space) {
            out += QLatin1Char(' ');
            space = false;
        }
        out += c;
    }
    return out;
}

} // namespace

QStringList AnyPageExtractor::lineCandidates(const QStringList& lines)
{
    QStringList texts;
    for (const QString& line : lines) {
        const QString text = paragraphText(line);
        if (text.size() >= 30)
            texts << text.trimmed();
    }
    return texts;
}

QString AnyPageExtractor::sourceName(const QString& address, const QString& textFilePath)
{
    if (address.endsWith(tempHtmlName(), Qt::CaseInsensitive) && !textFilePath.isEmpty())
        return textFilePath;
    const QUrl url(address);
    if (url.isLocalFile())
        return url.toLocalFile();
    QString s = address;
    s.remove(QStringLiteral("http://"));
    s.remove(QStringLiteral("https://"));
    const qsizetype slash = s.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        s = s.left(slash);
    return s.left(30);
}
