/*
 * Turns the rows of an ad query into a file: strict CSV or an Excel workbook, while the program's
 * own CSV is passed on to exportAdsCsvFile. The small functions first settle the format and the
 * final path from a name, a dialog filter or an extension; exportAdsFile then picks the writer.
 * Both writers here give readAdRows a copy of the query set to the C locale and handle one row per
 * callback. Each builds its output apart from the target and puts it in place as the last step.
 * Errors travel back as a false result with the reason in *error.
 */
#include "browser/data/SpreadsheetExport.h"

#include "browser/data/AdRows.h"
#include "browser/data/CsvExport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

// The comparison is exact, case included: "xlsx" is known, "XLSX" gives nothing.
std::optional<ExportFormat> exportFormatFromName(const QString& name)
{
    if (name == QLatin1String("csv"))
        return ExportFormat::Csv;
    if (name == QLatin1String("csv-rfc"))
        return ExportFormat::CsvRfc;
    if (name == QLatin1String("xlsx"))
        return ExportFormat::Xlsx;
    return std::nullopt;
}

ExportFormat exportFormatFromPath(const QString& path)
{
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? ExportFormat::Xlsx : ExportFormat::Csv;
}

// Both CSV kinds share ".csv", so an extension alone cannot tell CsvRfc from Csv.
QString exportFormatExtension(ExportFormat format)
{
    return format == ExportFormat::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
}

// The order is fixed: exportFormatFromDialog recognises the entries by their positions 1 and 2, so
// a new or moved entry needs a change there too.
QStringList exportDialogFilters()
{
    return {QStringLiteral("Файлы CSV (*.csv)"),
            QStringLiteral("Файлы CSV по RFC 4180, для строгих программ: значения без изменений, даты ISO, "
                           "десятичная точка (*.csv)"),
            QStringLiteral("Книги Excel (*.xlsx)")};
}

ExportFormat exportFormatFromDialog(const QString& selectedFilter, const QString& path)
{
    const QStringList filters = exportDialogFilters();
    // Under the RFC filter a typed ".xlsx" still wins over the filter, so the contents agree with
    // the file's name.
    if (selectedFilter == filters.at(1))
        return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? ExportFormat::Xlsx : ExportFormat::CsvRfc;
    if (selectedFilter == filters.at(2))
        return ExportFormat::Xlsx;
    // The first filter lands here as well as an unknown one: "ads.xlsx" gives Xlsx, "ads.csv" or
    // "ads" gives Csv.
    return exportFormatFromPath(path);
}

QString exportPathFor(ExportFormat format, const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix().isEmpty())
        return path + exportFormatExtension(format);
    // The 4 is the length of ".csv" in any case: "ads.CSV" loses its last four characters and
    // becomes "ads.xlsx". Another extension, such as ".txt", stays as the user typed it.
    if (format == ExportFormat::Xlsx && info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return path.left(path.size() - 4) + QStringLiteral(".xlsx");
    return path;
}

// Joins the fields with commas, quoting just those that need it: the fields a,b and c give "a,b",c
// and the line end.
QByteArray rfcCsvLine(const QStringList& fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (QString f : fields) {
        if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\r')) ||
            f.contains(QLatin1Char('\n'))) {
            // Inner quotes are doubled before the outer pair is added; the other way round the
            // outer pair would be doubled too. The value 5" pipe becomes "5"" pipe".
            f.replace(QLatin1Char('"'), QLatin1String("\"\""));
            f = QLatin1Char('"') + f + QLatin1Char('"');
        }
        out << f;
    }
    return out.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

namespace {

// Lets a caller report and return in one statement; error may be null, and then the text is
// dropped.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool writeAll(QIODevice* device, const QByteArray& bytes, QString* error)
{
    // A write that took fewer bytes than given counts as a failure, like one that returned -1.
    if (device->write(bytes) == bytes.size())
        return true;
    return fail(error, device->errorString().isEmpty() ? QStringLiteral("Ошибка записи") : device->errorString());
}

// The format's own limits.
constexpr lxw_row_t MaxRows = 1048576;
// Counted in QString's UTF-16 units: longer texts are cut to this length before they are converted
// to UTF-8.
constexpr int MaxCellText = 32767;

// Fitted width in characters: the longest line of the caption or a value, within bounds.
int fittedWidth(int chars)
{
    // Two characters of room are added before the bounds apply: 10 gives 12, 2 gives 6 and 100
    // gives 60.
    return std::clamp(chars + 2, 6, 60);
}

// A text of several lines needs only the width of its widest line: "ab\nabcd" gives 4.
int longestLine(const QString& text)
{
    int longest = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        longest = std::max(longest, static_cast<int>(line.size()));
    return longest;
}

// Two ASCII digits at text[at], or -1.
int twoDigits(QStringView text, qsizetype at)
{
    // The caller must make sure that at + 1 lies inside the text; sheetDate does so by checking
    // the length first.
    const char16_t a = text.at(at).unicode();
    const char16_t b = text.at(at + 1).unicode();
    if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
        return -1;
    return (a - u'0') * 10 + (b - u'0');
}

// A cell shown as "dd.MM.yyyy" (or with time "dd.MM.yyyy hh:mm") read straight
// into the sheet's date type: a wall-clock value, no time zone involved.
// False when the text is no such date of the years a sheet can hold.
bool sheetDate(QStringView cell, bool withTime, lxw_datetime* dt)
{
    // The exact length comes first, because the fixed positions read below exist only in a text of
    // 10 or 16 characters.
    if (cell.size() != (withTime ? 16 : 10) || cell.at(2) != u'.' || cell.at(5) != u'.')
        return false;
    const int day = twoDigits(cell, 0);
    const int month = twoDigits(cell, 3);
    const int century = twoDigits(cell, 6);
    const int yy = twoDigits(cell, 8);
    // The -1 of twoDigits for a non-digit fails these tests too. The month must be valid before it
    // goes into QDate below.
    if (day < 1 || month < 1 || month > 12 || century < 0 || yy < 0)
        return false;
    const int year = century * 100 + yy;
    // The length of the month comes from the calendar: 29.02.2024 passes, 29.02.2023 fails because
    // that February has 28 days, and 31.12.1899 fails by its year.
    if (year < 1900 || day > QDate(year, month, 1).daysInMonth())
        return false;
    int hour = 0;
    int minute = 0;
    if (withTime) {
        if (cell.at(10) != u' ' || cell.at(13) != u':')
            return false;
        hour = twoDigits(cell, 11);
        minute = twoDigits(cell, 14);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            return false;
    }
    *dt = lxw_datetime{year, month, day, hour, minute, 0.0};
    return true;
}

// Closes the workbook on the early returns of writeWorkbook, since workbook_close is also what
// frees it. That close may still write a file, which exportXlsxFile then removes.
struct WorkbookCloser
{
    void operator()(lxw_workbook* wb) const
    {
        if (wb)
            workbook_close(wb);
    }
};

QString libraryError(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

// Writes the sheet to file (a fresh path). Returns false with *error filled.
bool writeWorkbook(const QString& file, const QSqlDatabase& db, const AdQuery& query, QString* error)
{
    // Both encoded paths are declared before wb, so their bytes outlive the workbook that was
    // given pointers to them.
    const QByteArray name = QFile::encodeName(file);
    lxw_workbook_options options{};
    // In this mode a row cannot be changed once a later one has begun, so cells must be written in
    // row order, as the heading and the reading callback do.
    options.constant_memory = LXW_TRUE; // rows go to disk as they come: any number of ads
    const QByteArray tmpdir = QFile::encodeName(QFileInfo(file).absolutePath());
    // The library's own temporary files go into the folder of the scratch file instead of the
    // system's temporary folder.
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new_opt(name.constData(), &options));
    if (!wb)
        return fail(error, QStringLiteral("Не удалось создать книгу Excel"));
    lxw_worksheet* sheet = workbook_add_worksheet(wb.get(), "Объявления");
    lxw_format* bold = workbook_add_format(wb.get());
    format_set_bold(bold);
    lxw_format* dateFormat = workbook_add_format(wb.get());
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    lxw_format* dateTimeFormat = workbook_add_format(wb.get());
    format_set_num_format(dateTimeFormat, "dd.mm.yyyy hh:mm");
    if (!sheet || !bold || !dateFormat || !dateTimeFormat)
        return fail(error, QStringLiteral("Не удалось создать книгу Excel"));

    const auto columnCount = static_cast<lxw_col_t>(query.columns.size());
    QList<int> widths;
    lxw_error status = LXW_NO_ERROR;
    // Writes one text cell, cut to MaxCellText, and keeps the first error in status. Later errors
    // do not replace it, so the message names the original cause.
    auto text = [&](lxw_row_t row, lxw_col_t col, const QString& value, lxw_format* format) {
        const QByteArray bytes = value.left(MaxCellText).toUtf8();
        const lxw_error e = worksheet_write_string(sheet, row, col, bytes.constData(), format);
        if (e != LXW_NO_ERROR && status == LXW_NO_ERROR)
            status = e;
    };
    for (lxw_col_t c = 0; c < columnCount; ++c) {
        const QString& caption = query.columns.at(c).caption;
        text(0, c, caption, bold);
        // Each width starts from its caption, so widths has one entry per column before the row
        // callback indexes it.
        widths << longestLine(caption);
    }
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t row = 0;
    bool tooMany = false;
    QString readError;
    // The cells are typed from texts in the C locale, whatever the grid's.
    AdQuery plain = query;
    plain.locale = QLocale::c();
    // sheetDate reads the dd.MM.yyyy form, so ISO dates are switched off here; with them on, date
    // cells would end up as text.
    plain.isoDates = false;
    const bool read = readAdRows(
        db, plain,
        [&](const QStringList& cells) {
            // The heading is row 0, so the first ad goes to row 1. The last index allowed is
            // 1048575; the next ad makes row equal to MaxRows and is refused, which is why the
            // message gives MaxRows - 1.
            if (++row >= MaxRows) {
                tooMany = true;
                return false;
            }
            for (lxw_col_t c = 0; c < columnCount; ++c) {
                const QString& cell = cells.at(c);
                // An empty value gets no cell at all, so an empty number stays blank and does not
                // turn into 0.
                if (cell.isEmpty())
                    continue;
                widths[c] = std::max(widths[c], longestLine(cell));
                lxw_error e = LXW_NO_ERROR;
                switch (query.columns.at(c).format) {
                case CellFormat::Number: {
                    bool ok = false;
                    const double d = cell.toDouble(&ok);
                    if (ok)
                        e = worksheet_write_number(sheet, row, c, d, nullptr);
                    else
                        text(row, c, cell, nullptr);
                    break;
                }
                case CellFormat::Date:
                case CellFormat::DateTime: {
                    const bool withTime = query.columns.at(c).format == CellFormat::DateTime;
                    // Spreadsheet dates begin in 1900; anything else stays the text it was.
                    lxw_datetime dt{};
                    if (sheetDate(cell, withTime, &dt)) {
                        e = worksheet_write_datetime(sheet, row, c, &dt, withTime ? dateTimeFormat : dateFormat);
                        widths[c] = std::max(widths[c], withTime ? 16 : 10);
                    } else {
                        text(row, c, cell, nullptr);
                    }
                    break;
                }
                case CellFormat::Text:
                case CellFormat::YesNo:
                    // A text is a text: one beginning with "=" is written as it is, never as a formula.
                    text(row, c, cell, nullptr);
                    break;
                }
                // Errors of the number and date writers are gathered here; text() records its own.
                // Once status holds an error the callback returns false.
                if (e != LXW_NO_ERROR && status == LXW_NO_ERROR)
                    status = e;
            }
            return status == LXW_NO_ERROR;
        },
        &readError);
    if (!read)
        return fail(error, readError);
    if (tooMany)
        return fail(error, QStringLiteral("Слишком много строк для листа Excel (не больше %1)").arg(MaxRows - 1));
    if (status != LXW_NO_ERROR)
        return fail(error, QStringLiteral("Ошибка записи книги Excel: ") + libraryError(status));
    // The widths are known only after the last row has been read, so the columns are sized here
    // and not with the heading.
    for (lxw_col_t c = 0; c < columnCount; ++c)
        worksheet_set_column(sheet, c, c, fittedWidth(widths.at(c)), nullptr);
    // The heading row gets its filter buttons, over every row written.
    if (columnCount > 0) {
        // row now holds the number of ads, which is also the index of the last written row; with
        // no ads the filter covers the heading alone. The check on columnCount keeps the unsigned
        // columnCount - 1 from wrapping round.
        const lxw_error filtered = worksheet_autofilter(sheet, 0, 0, row, columnCount - 1);
        if (filtered != LXW_NO_ERROR)
            return fail(error, QStringLiteral("Ошибка записи книги Excel: ") + libraryError(filtered));
    }
    // release() takes the workbook from the closer, so it is not closed twice. This close
    // assembles the file, so its result decides whether the export succeeded.
    const lxw_error closed = workbook_close(wb.release());
    if (closed != LXW_NO_ERROR)
        return fail(error, QStringLiteral("Ошибка записи книги Excel: ") + libraryError(closed));
    return true;
}

// Builds the workbook under a scratch name and renames it over path only after it was closed
// without error; until then an existing target is untouched.
bool exportXlsxFile(const QString& path, const QSqlDatabase& db, const AdQuery& query, QString* error)
{
    const QFileInfo target(path);
    // A folder or other non-file of that name is refused before anything is created.
    if (target.exists() && !target.isFile())
        return fail(error, QStringLiteral("Это не файл"));
    // A fresh name beside the target, so that the final rename stays on one file system.
    QTemporaryFile reserve(
        target.absoluteDir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".XXXXXX")));
    // Opening creates the file and so reserves its unique name: for "ads.xlsx" a name like
    // ".ads.xlsx." with six characters in place of the X's. It is closed again below because the
    // library opens the path itself.
    if (!reserve.open())
        return fail(error, reserve.errorString());
    const QString scratch = reserve.fileName();
    reserve.close();
    if (!writeWorkbook(scratch, db, query, error)) {
        QFile::remove(scratch);
        return false;
    }
    // The scratch file is about to become the target, so the temporary file object gives up
    // deleting it; a failed rename below removes it explicitly.
    reserve.setAutoRemove(false);
    // The scratch file has a temporary file's owner-only rights: an existing
    // file keeps its own, a new one gets an ordinary file's.
    const QFile::Permissions rights = target.exists() ? QFile::permissions(path)
                                                      : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                            QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(scratch, rights);
    // rename() puts the new file in place in one step, replacing an old one.
    if (std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) !=
        0) {
        QFile::remove(scratch);
        return fail(error, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return true;
}

} // namespace

bool exportAdsRfcCsv(QIODevice* device, const QSqlDatabase& db, const AdQuery& query, QString* error)
{
    // For strict readers: the values as they are (no apostrophe before a
    // formula-like text), numbers with a point and dates in ISO 8601, whatever the grid's locale.
    QStringList captions;
    for (const OutColumn& c : query.columns)
        captions << c.caption;
    // The byte order mark goes out once, in front of the heading, and tells readers that the text
    // is UTF-8.
    if (!writeAll(device, QByteArray("\xEF\xBB\xBF") + rfcCsvLine(captions), error))
        return false;
    AdQuery plain = query;
    plain.locale = QLocale::c();
    plain.isoDates = true;
    QString writeError;
    QString readError;
    const bool read = readAdRows(
        db, plain, [&](const QStringList& row) { return writeAll(device, rfcCsvLine(row), &writeError); }, &readError);
    // A failed write is looked at before the result of the reading, so its own reason is reported
    // and not that of the interrupted read.
    if (!writeError.isEmpty())
        return fail(error, writeError);
    if (!read)
        return fail(error, readError);
    return true;
}

bool exportAdsFile(const QString& path, ExportFormat format, const QSqlDatabase& db, const AdQuery& query,
                   QString* error)
{
    switch (format) {
    case ExportFormat::Csv:
        return exportAdsCsvFile(path, db, query, error);
    case ExportFormat::Xlsx:
        return exportXlsxFile(path, db, query, error);
    // Leaves the switch for the code below, which is the RFC writer's alone; the other two formats
    // have returned.
    case ExportFormat::CsvRfc:
        break;
    }
    // QSaveFile collects the output in a temporary file and replaces path in commit(), so a full
    // disk or a failed query leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    if (!exportAdsRfcCsv(&file, db, query, error)) {
        file.cancelWriting();
        return false;
    }
    // Errors that show only when the data is flushed or renamed appear here, so success cannot be
    // reported earlier.
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}
