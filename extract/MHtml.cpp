#include "extract/MHtml.h"

#include "analysis/KvError.h"
#include "db/MMain.h"
#include "extract/WebDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringConverter>
#include <QStringDecoder>

namespace {

bool isCheckBox(const PageElement& e)
{
    return e.tag == QLatin1String("INPUT") && e.type == QLatin1String("checkbox");
}

// Windows-1251 upper half, for files that are not UTF-8.
QString decode1251(const QByteArray& bytes)
{
    static const char16_t high[128] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
        0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
        0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
        0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
        0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += QChar(b);
        else if (b >= 0xC0)
            out += QChar(static_cast<char16_t>(0x0410 + (b - 0xC0)));
        else
            out += QChar(high[b - 0x80]);
    }
    return out;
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

int FindLink(const PageSnapshot& doc, const QString& sCaption)
{
    const QString caption = sCaption.toUpper();
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        if (e.tag == QLatin1String("A") && e.text.trimmed().toUpper() == caption)
            return static_cast<int>(i);
    }
    return -1;
}

int FindInput(const PageSnapshot& doc, const QString& sCaption, const QString& sType)
{
    const QString caption = sCaption.toUpper();
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        if (e.tag == QLatin1String("INPUT") && (sType.isEmpty() || e.type == sType) &&
            e.value.trimmed().toUpper() == caption)
            return static_cast<int>(i);
    }
    return -1;
}

int FindImage(const PageSnapshot& doc, const QString& sEnding)
{
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        if (e.tag == QLatin1String("IMG") && e.src.trimmed().endsWith(sEnding, Qt::CaseInsensitive))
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
        Wait(0.01);
    }
}

bool ReadTextLines(const QString& sPath, QStringList* lines, QString* error)
{
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    QString text;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = utf8.decode(bytes);
    if (utf8.hasError())
        text = decode1251(bytes);
    else if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    *lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    return true;
}

QString TempHtmlPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("Temp.htm"));
}

QString TextFileToHtml(const QString& sPath)
{
    QStringList lines;
    QString error;
    if (!ReadTextLines(sPath, &lines, &error))
        throw KvError(QStringLiteral("Не удалось прочитать файл ") + sPath + QStringLiteral(": ") + error);
    if (lines.isEmpty())
        throw KvError(QStringLiteral("Файл ") + sPath + QStringLiteral(" пуст"));
    const QString target = TempHtmlPath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QString page = QStringLiteral("<html>\r\n<head><meta charset=\"utf-8\"></head>\r\n");
    for (const QString& line : lines)
        page += QStringLiteral("<p>") + escapeHtml(line) + QStringLiteral("</p>\r\n");
    page += QStringLiteral("</html>\r\n");
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit())
        throw KvError(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ") + out.errorString());
    return QFileInfo(target).absoluteFilePath();
}
