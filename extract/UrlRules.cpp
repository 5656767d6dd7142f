// The page rules of AnyPageExtractor that need no ad analysis.
#include "extract/AnyPageExtractor.h"

#include "extract/PageFunctions.h"

#include <QUrl>

QString urlNewStartHint()
{
    return QStringLiteral("Для нового извлечения введите другой адрес и нажмите кнопку \"Переход\".");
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
