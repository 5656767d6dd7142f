// The page rules of AnyPageExtractor that need no ad analysis.
#include "extract/AnyPageExtractor.h"

#include "extract/PageFunctions.h"

#include <QUrl>

QString urlNewStartHint()
{
    return QStringLiteral("Для нового извлечения введите другой адрес и нажмите кнопку \"Переход\".");
}

QStringList AnyPageExtractor::candidates(const PageSnapshot& doc, const QString& sTag)
{
    QStringList texts;
    for (const PageElement& e : doc.elements)
        if (e.tag == sTag && e.text.size() >= 30 && !e.hasTable)
            texts << withCrLf(e.text.trimmed());
    return texts;
}

QString AnyPageExtractor::sourceName(const QString& sAddress, const QString& sTextFilePath)
{
    if (sAddress.endsWith(tempHtmlName(), Qt::CaseInsensitive) && !sTextFilePath.isEmpty())
        return sTextFilePath;
    const QUrl url(sAddress);
    if (url.isLocalFile())
        return url.toLocalFile();
    QString s = sAddress;
    s.remove(QStringLiteral("http://"));
    s.remove(QStringLiteral("https://"));
    const qsizetype slash = s.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        s = s.left(slash);
    return s.left(30);
}
