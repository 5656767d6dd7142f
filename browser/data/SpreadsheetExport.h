#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;
class QSqlDatabase;
struct AdQuery;

// The export file formats, beside the program's own CSV (CsvExport.h):
//  - Csv: the program's own CSV, as it has always been (", " between fields,
//    every field quoted), the values as the grid shows them (the query's
//    locale, dd.MM.yyyy) and formula-like texts after an apostrophe;
//  - CsvRfc: RFC 4180 for strict readers: "," between fields, quotes only
//    around fields holding a comma, a quote, CR or LF, CR LF line ends, UTF-8
//    with BOM; the values unchanged (no apostrophe), numbers with a point,
//    dates and times in ISO 8601;
//  - Xlsx: an Excel workbook of one sheet: the same columns and rows, numbers
//    as numbers, dates and times as dates, yes/no as "Да"/"Нет", texts as
//    plain text cells (never formulas), the captions as a frozen bold
//    heading row with its filter buttons, column widths fitted to the contents.
enum class ExportFormat { Csv, CsvRfc, Xlsx };

// "csv", "csv-rfc", "xlsx"; nothing for any other name.
std::optional<ExportFormat> exportFormatFromName(const QString& name);
// Xlsx for a name ending in ".xlsx" (any case), else Csv.
ExportFormat exportFormatFromPath(const QString& path);
// The usual extension with its point: ".csv" or ".xlsx".
QString exportFormatExtension(ExportFormat format);

// The save dialog's filter entries, in order: the program's CSV, RFC 4180 CSV, Excel.
QStringList exportDialogFilters();
// The format of a filter entry of exportDialogFilters; an unknown or empty entry goes by the path.
ExportFormat exportFormatFromDialog(const QString& selectedFilter, const QString& path);

// The file a chosen path and format end up in: a name without an extension
// gets the format's; an Excel workbook chosen under a ".csv" name gets ".xlsx".
QString exportPathFor(ExportFormat format, const QString& path);

// One RFC 4180 record with its CR LF.
QByteArray rfcCsvLine(const QStringList& fields);

// The heading and the rows of query as RFC 4180 CSV (with the BOM) to device.
bool exportAdsRfcCsv(QIODevice* device, const QSqlDatabase& db, const AdQuery& query, QString* error);

// Writes the heading and the rows of query to path in format; the file is
// written beside path and renamed into place only when complete, so a failure
// leaves an existing file as it was. Returns false with *error filled (the
// reason; the caller names the file).
bool exportAdsFile(const QString& path, ExportFormat format, const QSqlDatabase& db, const AdQuery& query,
                   QString* error);
