/*
 * Searches a page snapshot for links, inputs, images and check boxes, and turns lines of text into
 * a local HTML page. The searches answer with an index into doc.elements, and CheckAllBoxes hands
 * the same kind of index to RunActions, so the snapshot has to match the page shown when an index
 * is used. Text runs from TextFileToHtml through TextLinesToHtml to the single path the process
 * owns, so each conversion replaces the page written before it.
 */
#include "extract/MHtml.h"

#include "analysis/KvError.h"
#include "analysis/MStrings.h"
#include "db/FileFunctions.h"
#include "interaction/StatusLine.h"
#include "extract/WebDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace MStrings;

namespace {

bool isCheckBox(const PageElement& e)
{
    return e.tag == QLatin1String("INPUT") && e.type == QLatin1String("checkbox");
}

// Works character by character, so the ampersand of an entity just added is not escaped again:
// "a<b & c" becomes "a&lt;b &amp; c". Quotes stay as they are, which suits text between tags but
// not an attribute value.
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

// Only the element's text is trimmed, so a caption passed with spaces around it matches nothing.
int FindLink(const PageSnapshot& doc, const QString& sCaption)
{
    const QString caption = Upper(sCaption);
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        if (e.tag == QLatin1String("A") && Upper(e.text.trimmed()) == caption)
            return static_cast<int>(i);
    }
    return -1;
}

int FindInput(const PageSnapshot& doc, const QString& sCaption, const QString& sType)
{
    const QString caption = Upper(sCaption);
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        if (e.tag == QLatin1String("INPUT") && (sType.isEmpty() || e.type == sType) &&
            Upper(e.value.trimmed()) == caption)
            return static_cast<int>(i);
    }
    return -1;
}

int FindImage(const PageSnapshot& doc, const QString& sEnding)
{
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        if (e.tag == QLatin1String("IMG") && EndsWith(e.src.trimmed(), sEnding, false))
            return static_cast<int>(i);
    }
    return -1;
}

int CountCheckBoxes(const PageSnapshot& doc)
{
    int n = 0;
    for (const PageElement& e : doc.elements)
        if (isCheckBox(e))
            ++n;
    return n;
}

void CheckAllBoxes(QWebEnginePage* page, const PageSnapshot& doc)
{
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        if (!isCheckBox(doc.elements.at(i)))
            continue;
        RunActions(page, {PageAction{PageAction::Kind::Check, static_cast<int>(i), {}}});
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
        // The system's temporary folder steps in when there is no cache location or it cannot be
        // created.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            folder = QDir::tempPath();
        QTemporaryFile file(QDir(folder).filePath(QStringLiteral("Temp-XXXXXX.htm")));
        // The file object dies at the end of this constructor; without this its destructor would
        // delete the file and give up the unique name just reserved.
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
    // Built on the first call, so a process that converts nothing creates no file; destroyed at
    // normal exit, which removes the page.
    static OwnTempPage page;
    return page;
}

} // namespace

QString TempHtmlPath()
{
    return ownTempPage().path;
}

QString TempHtmlName()
{
    const QString path = TempHtmlPath();
    return path.isEmpty() ? QStringLiteral("Temp.htm") : QFileInfo(path).fileName();
}

QString TextFileToHtml(const QString& sPath)
{
    return TextLinesToHtml(readLines(sPath), sPath); // throws for a missing or unreadable file
}

QString TextLinesToHtml(const QStringList& lines, const QString& origin)
{
    // Checked before the target is asked for, so empty input neither creates the temporary file
    // nor replaces an earlier page.
    if (lines.isEmpty())
        throw KvError(QStringLiteral("Файл ") + origin + QStringLiteral(" пуст"));
    const QString target = TempHtmlPath();
    if (target.isEmpty())
        throw KvError(QStringLiteral("Не удалось создать временный файл в папке ") +
                      QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    QString page = QStringLiteral("<html>\r\n<head><meta charset=\"utf-8\"></head>\r\n");
    for (const QString& line : lines)
        page += QStringLiteral("<p>") + escapeHtml(line) + QStringLiteral("</p>\r\n");
    page += QStringLiteral("</html>\r\n");
    // QSaveFile puts the new content in place only on commit, so a failed write leaves the earlier
    // page whole.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit())
        throw KvError(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ") + out.errorString());
    return QFileInfo(target).absoluteFilePath();
}
