#pragma once

#include <QString>
#include <QStringList>

class QIODevice;
class QSqlDatabase;
struct AdQuery;

// Comma-separated text that spreadsheet programs read with the Cyrillic
// intact: UTF-8 with a byte-order mark, CR LF line ends, fields separated by
// ", ", every field between double quotes, a quote inside a field doubled.
class CsvWriter
{
public:
    explicit CsvWriter(QIODevice* device) : m_device(device) {}
    // The byte-order mark; once, before the first line.
    bool writeBom();
    bool writeRow(const QStringList& fields);
    QString errorString() const { return m_error; }

    static QByteArray line(const QStringList& fields);

private:
    bool put(const QByteArray& bytes);
    QIODevice* m_device;
    QString m_error;
};

// Writes the heading line and the rows of query to device. Returns false with
// *error filled on a failed read or write.
bool ExportAdsCsv(QIODevice* device, const QSqlDatabase& db, const AdQuery& query, QString* error);

// The same into a file, written beside it and renamed into place only when
// complete, so a failure leaves an existing file as it was.
bool ExportAdsCsvFile(const QString& path, const QSqlDatabase& db, const AdQuery& query, QString* error);
