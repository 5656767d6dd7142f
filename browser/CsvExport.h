#pragma once

#include <QString>
#include <QStringList>

#include <QByteArrayView>
#include <QStringView>

#include <functional>

class QIODevice;
class QSqlDatabase;
struct AdQuery;
struct OutColumn;

// Whether a text field would be taken for a formula by a spreadsheet program:
// it begins with "=", "+", "-", "@", a tab or a carriage return. Such a field
// is written with a leading apostrophe (or, in a format with typed cells, as a
// plain string cell). Numbers, dates and yes/no marks are never guarded.
bool needsFormulaGuard(QStringView text);
bool needsFormulaGuard(QByteArrayView utf8);
// text with the apostrophe in front when it needs one.
QString guardFormula(const QString& text);
// Whether a column's values are text fields (guarded), not numbers, dates or marks.
bool isTextField(const OutColumn& column);
// The captions of query's columns, guarded as text fields.
QStringList guardedCaptions(const AdQuery& query);
// ReadAdRows with every text field guarded (GuardFormula): the rows a
// plain-text format writes.
bool readGuardedAdRows(const QSqlDatabase& db, const AdQuery& query,
                       const std::function<bool(const QStringList&)>& onRow, QString* error);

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
    // Bytes already in the format (lines made by the fast path of ExportAdsCsv).
    bool writeBytes(const QByteArray& bytes) { return put(bytes); }
    QString errorString() const { return m_error; }

    static QByteArray line(const QStringList& fields);

private:
    bool put(const QByteArray& bytes);
    QIODevice* m_device;
    QString m_error;
};

// Writes the heading line and the rows of query to device, text fields
// guarded against formulas (see NeedsFormulaGuard). Returns false with
// *error filled on a failed read or write.
bool exportAdsCsv(QIODevice* device, const QSqlDatabase& db, const AdQuery& query, QString* error);

// The same into a file, written beside it and renamed into place only when
// complete, so a failure leaves an existing file as it was.
bool exportAdsCsvFile(const QString& path, const QSqlDatabase& db, const AdQuery& query, QString* error);
