#include "db/FileFunctions.h"

#include "analysis/KvError.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace {

QChar separator()
{
    return QDir::separator();
}

// Windows-1251, bytes 0x80-0xBF (0xC0-0xFF are А-я in order).
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

QString fromCp1251(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += QChar(static_cast<char16_t>(b));
        else if (b < 0xC0)
            out += QChar(kCp1251High[b - 0x80]);
        else
            out += QChar(static_cast<char16_t>(0x0410 + (b - 0xC0)));
    }
    return out;
}

} // namespace

QString joinPath(QString& folder, const QString& name)
{
    if (!folder.endsWith(separator()))
        folder += separator();
    return folder + name;
}

QString fileNameOfPath(const QString& path, bool withExtension)
{
    const qsizetype slash = path.lastIndexOf(separator());
    if (slash < 0)
        return QString();
    QString name = path.mid(slash + 1);
    if (!withExtension) {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
    }
    return name;
}

QString folderOfPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(separator());
    if (slash < 0)
        return path;
    return path.left(slash + 1);
}

namespace {

// How a line's bytes read as UTF-8.
struct Utf8Scan
{
    qsizetype good = 0; // characters of two to four bytes
    qsizetype bad = 0;  // bytes of no valid sequence
};

// Length of the valid UTF-8 sequence at p (p < end, *p >= 0x80), 0 when none.
int sequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char b = *p;
    int n = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            lo = 0xA0; // overlong
        else if (b == 0xED)
            hi = 0x9F; // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    if (end - p < n || p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return n;
}

Utf8Scan scanUtf8(const unsigned char* p, const unsigned char* end)
{
    Utf8Scan scan;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int n = sequenceLength(p, end);
        if (n == 0) {
            ++scan.bad;
            ++p;
        } else {
            ++scan.good;
            p += n;
        }
    }
    return scan;
}

// UTF-8 with each byte of no valid sequence replaced by U+FFFD.
QString fromUtf8Replacing(const unsigned char* p, const unsigned char* end)
{
    QString out;
    out.reserve(end - p);
    const unsigned char* run = p; // start of the valid bytes not yet copied
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int n = sequenceLength(p, end);
        if (n > 0) {
            p += n;
            continue;
        }
        out += QString::fromUtf8(reinterpret_cast<const char*>(run), p - run);
        out += QChar(QChar::ReplacementCharacter);
        run = ++p;
    }
    out += QString::fromUtf8(reinterpret_cast<const char*>(run), p - run);
    return out;
}

// A line whose invalid bytes are at least twice its UTF-8 characters (and
// more than one) is Windows-1251 text: there almost every high byte breaks
// the UTF-8 rules, while a damaged UTF-8 line keeps most of its characters.
bool readsAsCp1251(const Utf8Scan& scan)
{
    return scan.bad >= 2 && scan.bad >= 2 * scan.good;
}

// One line of the text: its bytes and the line end after them.
struct ByteLine
{
    qsizetype begin = 0;
    qsizetype end = 0;  // end of the line's own bytes
    qsizetype next = 0; // start of the next line
};

QList<ByteLine> splitByteLines(const QByteArray& data)
{
    QList<ByteLine> lines;
    const char* d = data.constData();
    const qsizetype n = data.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = d[i];
        if (c == '\r' || c == '\n') {
            qsizetype next = i + 1;
            if (c == '\r' && next < n && d[next] == '\n')
                ++next;
            lines.append({start, i, next});
            start = next;
            i = next - 1;
        }
    }
    if (start < n)
        lines.append({start, n, n});
    return lines;
}

enum class LineCode { Utf8, Replaced, Cp1251 };

// How each line is read, and the lines themselves when lines is given; with
// text the decoded text with its line ends is appended.
int decode(const QByteArray& bytes, QStringList* lines, QString* text)
{
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray data = bom ? bytes.mid(3) : bytes;
    const auto* base = reinterpret_cast<const unsigned char*>(data.constData());
    const Utf8Scan whole = scanUtf8(base, base + data.size());
    const QList<ByteLine> split = splitByteLines(whole.bad == 0 ? data : bytes);
    auto put = [&](const QByteArray& from, const ByteLine& l, const QString& line) {
        if (lines)
            *lines << line;
        if (text) {
            *text += line;
            *text += QString::fromLatin1(from.constData() + l.end, l.next - l.end);
        }
    };
    if (whole.bad == 0) {
        for (const ByteLine& l : split)
            put(data, l, QString::fromUtf8(data.constData() + l.begin, l.end - l.begin));
        return 0;
    }

    // Without a valid BOM, the first line's bytes are those of the file.
    const QByteArray& src = bytes;
    const auto* s = reinterpret_cast<const unsigned char*>(src.constData());
    const qsizetype skip = bom ? 3 : 0;
    QList<LineCode> codes;
    codes.reserve(split.size());
    // Lines that speak for UTF-8: characters of it, and few bad bytes if any.
    // A line of one bad byte and no character of UTF-8 ("№" alone) fits
    // Windows-1251 as well.
    qsizetype nonAscii = 0;
    qsizetype utf8 = 0;
    for (const ByteLine& l : split) {
        const qsizetype from = l.begin == 0 ? skip : l.begin;
        const Utf8Scan scan = scanUtf8(s + from, s + l.end);
        if (scan.bad == 0 && scan.good == 0) {
            codes << LineCode::Utf8; // ASCII
            continue;
        }
        ++nonAscii;
        const bool old = scan.bad > 0 && readsAsCp1251(scan);
        codes << (scan.bad == 0 ? LineCode::Utf8 : old ? LineCode::Cp1251 : LineCode::Replaced);
        if (scan.good > 0 && !old)
            ++utf8;
    }
    // A file of Windows-1251 text, a stray line that passes as UTF-8 aside.
    if (utf8 * 10 <= nonAscii) {
        for (const ByteLine& l : split)
            put(src, l, fromCp1251(src.mid(l.begin, l.end - l.begin)));
        return 0;
    }
    int replaced = 0;
    for (qsizetype i = 0; i < split.size(); ++i) {
        const ByteLine& l = split.at(i);
        const qsizetype from = l.begin == 0 ? skip : l.begin;
        switch (codes.at(i)) {
        case LineCode::Utf8:
            put(src, l, QString::fromUtf8(src.constData() + from, l.end - from));
            break;
        case LineCode::Cp1251:
            put(src, l, fromCp1251(src.mid(from, l.end - from)));
            break;
        case LineCode::Replaced:
            ++replaced;
            put(src, l, fromUtf8Replacing(s + from, s + l.end));
            break;
        }
    }
    return replaced;
}

} // namespace

DecodedLines decodeLines(const QByteArray& bytes)
{
    DecodedLines result;
    result.replacedLines = decode(bytes, &result.lines, nullptr);
    return result;
}

QString decodeText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    decode(bytes, nullptr, &text);
    return text;
}

DecodedLines readTextLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KvError(QStringLiteral("Не удалось прочитать файл ") + path + QStringLiteral(": ") + file.errorString());
    return decodeLines(file.readAll());
}

QStringList readLines(const QString& path)
{
    return readTextLines(path).lines;
}
