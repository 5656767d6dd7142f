#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QSqlDatabase;

// Copies a whole collection between two databases of ours, SQLite file or
// server either way: every table of schema.sql (ads, filters, settings,
// watches, the reference tables) with the user columns of tblAd, and the
// counters the IDs go on from. The source is read in one read transaction,
// the target written in one transaction, checked before it commits: the
// same row count and the same content hash in every table, read back from
// the target (tableDigest). The rows of the reference tables and settings a
// new target holds are replaced by the source's; a target that holds ads,
// filters or watches is refused unless replace.

struct CopiedTable
{
    QString name;
    qint64 rows = 0;
    QByteArray digest; // hex
};

struct CopyOptions
{
    bool replace = false; // empty a target that holds ads, filters or watches first
};

// False with error (naming the step and the engine's text) when anything
// failed or the check found a difference; the target is then as it was.
bool copyCollection(const QSqlDatabase& from, const QSqlDatabase& to, const CopyOptions& options,
                    QList<CopiedTable>* copied, QString* error);

// The content hash of a table as the program reads it: SHA-256 over the
// sorted SHA-256 of each row, a row being each of the columns (in the order
// given, matched without regard to case) as its type and value: integers
// and floats by value (a float by its 64 bits), texts and blobs by their
// bytes, NULL as such. The same rows give the same hash on either engine,
// whatever their order there. Empty with error when the table cannot be read.
QByteArray tableDigest(const QSqlDatabase& con, const QString& table, const QStringList& columns, qint64* rows,
                       QString* error = nullptr);
