#include "extract/PageFunctions.h"

#include "analysis/KvError.h"
#include "analysis/TextFunctions.h"
#include "db/FileFunctions.h"
#include "interaction/StatusLine.h"
#include "extract/WebDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace TextFunctions;

namespace {

bool isCheckBox(const PageElement& e)
{
    return e.tag == QLatin1String("INPUT") && e.type == QLatin1String("checkbox");
}

QString escapeHtml(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

} // namespace

int findLink(const PageSnapshot& doc, const QString& linkCaption)
{
    const QString caption = upper(linkCaption);
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        if (e.tag == QLatin1String("A") && upper(e.text.trimmed()) == caption)
            return static_cast<int>(i);
    }
    return -1;
}

int findInput(const PageSnapshot& doc, const QString& inputCaption, const QString& type)
{
    const QString caption = upper(inputCaption);
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        if (e.tag == QLatin1String("INPUT") && (type.isEmpty() || e.type == type) &&
            upper(e.value.trimmed()) == caption)
            return static_cast<int>(i);
    }
    return -1;
}

int findImage(const PageSnapshot& doc, const QString& ending)
{
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        if (e.tag == QLatin1String("IMG") && endsWith(e.src.trimmed(), ending, false))
            return static_cast<int>(i);
    }
    return -1;
}

int countCheckBoxes(const PageSnapshot& doc)
{
    int n = 0;
    for (const PageElement& e : doc.elements)
        if (isCheckBox(e))
            ++n;
    return n;
}

void checkAllBoxes(QWebEnginePage* page, const PageSnapshot& doc)
{
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        if (!isCheckBox(doc.elements.at(i)))
            continue;
        runActions(page, {PageAction{PageAction::Kind::Check, static_cast<int>(i), {}}});
        wait(0.01);
    }
}

namespace {

// The process's converted page, removed at exit by its owner.
struct OwnTempPage
{
    QString path;
    OwnTempPage()
    {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            folder = QDir::tempPath();
        QTemporaryFile file(QDir(folder).filePath(QStringLiteral("Temp-XXXXXX.htm")));
        file.setAutoRemove(false);
        if (file.open())
            path = QFileInfo(file.fileName()).absoluteFilePath();
    }
    ~OwnTempPage()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

OwnTempPage& ownTempPage()
{
    static OwnTempPage page;
    return page;
}

} // namespace

QString tempHtmlPath()
{
    return ownTempPage().path;
}

QString tempHtmlName()
{
    const QString path = tempHtmlPath();
    return path.isEmpty() ? QStringLiteral("Temp.htm") : QFileInfo(path).fileName();
}

QString textFileToHtml(const QString& path, int* replacedLines)
{
    const DecodedLines read = readTextLines(path); // throws for a missing or unreadable file
    if (replacedLines)
        *replacedLines = read.replacedLines;
    return textLinesToHtml(read.lines, path);
}

QString textLinesToHtml(const QStringList& lines, const QString& origin)
{
    if (lines.isEmpty())
        throw KvError(QStringLiteral("Файл ") + origin + QStringLiteral(" пуст"));
    const QString target = tempHtmlPath();
    if (target.isEmpty())
        throw KvError(QStringLiteral("Не удалось создать временный файл в папке ") +
                      QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    QString page = QStringLiteral("<html>\r\n<head><meta charset=\"utf-8\"></head>\r\n");
    for (const QString& line : lines)
        page += QStringLiteral("<p>") + escapeHtml(line) + QStringLiteral("</p>\r\n");
    page += QStringLiteral("</html>\r\n");
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit())
        throw KvError(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ") + out.errorString());
    return QFileInfo(target).absoluteFilePath();
}
