/*
 * Finds and ticks elements through a page snapshot, and converts text into an HTML page held in a
 * scratch file of the process. Search results are indexes into doc.elements, so they hold only
 * while the snapshot matches the page shown. A conversion reads and decodes the file, escapes its
 * lines and writes them to the path made on first use. Making that path also clears out pages left
 * by processes that ended without running their destructors, which removeLeftTempPages can do by
 * itself.
 */
#include "extract/PageFunctions.h"

#include "analysis/KvError.h"
#include "analysis/TextFunctions.h"
#include "db/FileFunctions.h"
#include "interaction/StatusLine.h"
#include "extract/WebDocument.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>

using namespace TextFunctions;

namespace {

bool isCheckBox(const PageElement& e)
{
    return e.tag == QLatin1String("INPUT") && e.type == QLatin1String("checkbox");
}

// One pass over the characters keeps the ampersands it adds from being escaped a second time, as
// successive replacements in the wrong order would do.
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

// Compares the value attribute rather than inner text, because an INPUT shows its caption there.
// The passed caption is not trimmed, only the element's value is.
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
        // The index is the box's place in doc, so ticking must not be preceded by anything that
        // adds or removes elements on the page.
        runActions(page, {PageAction{PageAction::Kind::Check, static_cast<int>(i), {}}});
        wait(0.01);
    }
}

namespace {

// A converted page older than this is nobody's any more, whatever its name
// says: an earlier release's (no process number), or one whose number a new
// process has taken since.
constexpr qint64 kStalePageSeconds = 7 * 24 * 3600;

// Removes the converted pages in folder that processes of ours left when
// they were killed: "Temp-PID-XXXXXX.htm" whose process no longer runs, and
// any "Temp-*.htm" not written for a week.
void removeStalePages(const QString& folder)
{
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList pages = dir.entryInfoList({QStringLiteral("Temp-*.htm")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& page : pages) {
        // "Temp-4711-aB3dEf.htm" splits into three parts and gives process 4711. "Temp-aB3dEf.htm"
        // gives two, so numbered stays false and its age alone decides.
        const QStringList parts = page.completeBaseName().split(QLatin1Char('-'));
        bool numbered = false;
        const long pid = parts.size() == 3 ? parts.at(1).toLong(&numbered) : 0;
        // Signal 0 sends nothing and only tests whether the process exists. A failure for lack of
        // permission means it does exist under another user, so ESRCH alone counts as gone. Zero
        // and negative numbers are kept out because kill takes them as process groups.
        const bool gone = numbered && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (gone || page.lastModified().toUTC().secsTo(now) > kStalePageSeconds)
            QFile::remove(page.absoluteFilePath());
    }
}

// The process's converted page, removed at exit by its owner, named by the
// process's number so that another process can tell it from a killed one's.
QString scratchFolder()
{
    // Both the cleaning and the creation of the page take their folder from here, so they look in
    // the same place even when the cache folder is unavailable and the temporary one is used.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return folder;
}

struct OwnTempPage
{
    QString path;
    OwnTempPage()
    {
        const QString folder = scratchFolder();
        removeStalePages(folder);
        QTemporaryFile file(
            QDir(folder).filePath(QStringLiteral("Temp-%1-XXXXXX.htm").arg(QCoreApplication::applicationPid())));
        // The QTemporaryFile lives only as long as this constructor and serves to reserve a unique
        // name; the file itself must outlast it, until ~OwnTempPage.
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
    // The first call runs the constructor, cleaning included, and later calls return the same
    // object, so the path stays the same for the life of the process.
    static OwnTempPage page;
    return page;
}

} // namespace

void removeLeftTempPages()
{
    removeStalePages(scratchFolder());
}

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
    // Set before the conversion, so the caller has the count even when textLinesToHtml then
    // throws, for an empty file for instance.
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
    // The content goes to a temporary file that takes the target's name on commit; if any of the
    // three steps fails, the previous page is still there in full.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit())
        throw KvError(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ") + out.errorString());
    return QFileInfo(target).absoluteFilePath();
}
