#pragma once

#include <QString>
#include <QStringList>

// Path and text-file helpers. Paths use the platform's separator.

// folder + name with one separator between them; folder itself receives the
// trailing separator when it lacks one. An empty folder gives separator + name.
QString joinPath(QString& folder, const QString& name);
// The part after the last separator ("" when the path has none); without the
// extension the name is cut before its first point ("a.b.csv" gives "a").
QString fileNameOfPath(const QString& path, bool withExtension);
// The part up to and including the last separator; the whole path when it has none.
QString folderOfPath(const QString& path);
// The lines of a text and how they were decoded.
struct DecodedLines
{
    QStringList lines;
    // Lines read as UTF-8 with invalid bytes, each such byte replaced by U+FFFD.
    int replacedLines = 0;
};

// The lines of a text file's bytes in order; lines end at CR LF, LF or CR.
// A file that is valid UTF-8 is read as UTF-8 (a BOM is dropped). A file
// whose non-ASCII lines are nearly all Windows-1251 (high bytes that do not
// form UTF-8) is read as Windows-1251 entire. Any other file is UTF-8 line by
// line: a line that reads as Windows-1251 stays so, and in the others each
// invalid byte is replaced (counted in replacedLines).
DecodedLines decodeLines(const QByteArray& bytes);
// decodeLines of a file's bytes. A missing or unreadable file throws KvError.
DecodedLines readTextLines(const QString& path);
// The lines alone.
QStringList readLines(const QString& path);
// Text of bytes decoded as decodeLines does, line ends kept.
QString decodeText(const QByteArray& bytes);
