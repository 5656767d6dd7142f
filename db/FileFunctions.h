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
// All lines of a text file in order: UTF-8 when the bytes are valid UTF-8 (a
// BOM is dropped), otherwise Windows-1251; lines end at CR LF, LF or CR. A
// missing or unreadable file throws KvError.
QStringList readLines(const QString& path);
// Text of bytes decoded as ReadLines does.
QString decodeText(const QByteArray& bytes);
