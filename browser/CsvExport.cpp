/*
 * Exports the ads of an AdQuery as UTF-8 CSV: a byte order mark, a row of captions, then the rows
 * ReadAdRows delivers. Output goes through CsvWriter::put, which keeps the first error and refuses
 * later writes. The file variant writes through QSaveFile, so an existing file is replaced only
 * when commit succeeds.
 */
#include "browser/CsvExport.h"

#include "browser/AdRows.h"

#include <QIODevice>
#include <QSaveFile>

QByteArray CsvWriter::line(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (QString f : fields) {
        // Quotes are doubled inside a quoted field, so commas and line breaks in an ad stay in one
        // cell: 5" becomes "5""".
        f.replace(QLatin1Char('"'), QLatin1String("\"\""));
        quoted << QLatin1Char('"') + f + QLatin1Char('"');
    }
    return quoted.join(QLatin1String(", ")).toUtf8() + "\r\n";
}

bool CsvWriter::writeBom()
{
    return put(QByteArray("\xEF\xBB\xBF"));
}

bool CsvWriter::writeRow(const QStringList& fields)
{
    return put(line(fields));
}

bool CsvWriter::put(const QByteArray& bytes)
{
    if (!m_error.isEmpty())
        return false;
    if (m_device->write(bytes) != bytes.size()) {
        m_error = m_device->errorString();
        if (m_error.isEmpty())
            m_error = QStringLiteral("Ошибка записи");
        return false;
    }
    return true;
}

bool ExportAdsCsv(QIODevice* device, const QSqlDatabase& db, const AdQuery& query, QString* error)
{
    CsvWriter w(device);
    QStringList heading;
    for (const OutColumn& c : query.columns)
        heading << c.caption;
    if (!w.writeBom() || !w.writeRow(heading)) {
        if (error)
            *error = w.errorString();
        return false;
    }
    QString readError;
    const bool read = ReadAdRows(db, query, [&](const QStringList& row) { return w.writeRow(row); }, &readError);
    // The writer is asked first because a failed write stops ReadAdRows through the callback, and
    // ReadAdRows then still returns true.
    if (!w.errorString().isEmpty()) {
        if (error)
            *error = w.errorString();
        return false;
    }
    if (!read) {
        if (error)
            *error = readError;
        return false;
    }
    return true;
}

bool ExportAdsCsvFile(const QString& path, const QSqlDatabase& db, const AdQuery& query, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!ExportAdsCsv(&file, db, query, error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
