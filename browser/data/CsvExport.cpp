/*
 * Writes the ads of a query as CSV in UTF-8: a byte order mark, a line of captions, then a line
 * per ad, with every field in quotes. exportAdsCsv sends the rows through exportFast, which builds
 * the bytes straight from the engine's values, or, when there is no engine or ISO dates are
 * wanted, through readGuardedAdRows and CsvWriter. appendCell repeats on raw bytes what formatCell
 * does on variants, so a change to a cell format has to be made in both. Text that starts like a
 * formula gets an apostrophe in front. exportAdsCsvFile replaces the target file only after a
 * complete export.
 */
#include "browser/data/CsvExport.h"

#include "browser/data/AdRows.h"
#include "db/DbEngine.h"
#include "db/Statement.h"

#include <QIODevice>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// First characters that can make a spreadsheet take a field for a formula. All are ASCII, so one
// test serves both UTF-16 units and UTF-8 bytes: the bytes of a longer UTF-8 character are 0x80 or
// above and never match.
constexpr bool isFormulaStart(char32_t c)
{
    return c == U'=' || c == U'+' || c == U'-' || c == U'@' || c == U'\t' || c == U'\r';
}

} // namespace

bool needsFormulaGuard(QStringView text)
{
    return !text.isEmpty() && isFormulaStart(text.front().unicode());
}

bool needsFormulaGuard(QByteArrayView utf8)
{
    return !utf8.isEmpty() && isFormulaStart(static_cast<unsigned char>(utf8.front()));
}

QString guardFormula(const QString& text)
{
    // "=1+2" becomes "'=1+2"; empty text stays empty.
    return needsFormulaGuard(text) ? QLatin1Char('\'') + text : text;
}

bool isTextField(const OutColumn& column)
{
    // Only text columns are guarded: a number such as -5 also starts with a listed character but
    // has to stay a number.
    return column.format == CellFormat::Text;
}

QStringList guardedCaptions(const AdQuery& query)
{
    QStringList captions;
    // Captions are text whatever their column's format, so each one is guarded.
    for (const OutColumn& c : query.columns)
        captions << guardFormula(c.caption);
    return captions;
}

bool readGuardedAdRows(const QSqlDatabase& db, const AdQuery& query,
                       const std::function<bool(const QStringList&)>& onRow, QString* error)
{
    // Worked out once for the query, in column order, and then looked up by index for each row.
    QList<bool> guarded;
    for (const OutColumn& c : query.columns)
        guarded << isTextField(c);
    QStringList fields;
    return readAdRows(
        db, query,
        [&](const QStringList& row) {
            // The row arrives const, so the guard is put on a copy.
            fields = row;
            for (qsizetype c = 0; c < fields.size() && c < guarded.size(); ++c)
                if (guarded.at(c))
                    fields[c] = guardFormula(fields.at(c));
            return onRow(fields);
        },
        error);
}

QByteArray CsvWriter::line(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (QString f : fields) {
        // The fields a"b and c give "a""b", "c" and a CRLF. exportFast writes the same separator
        // and line end by itself, so the two have to change together.
        f.replace(QLatin1Char('"'), QLatin1String("\"\""));
        quoted << QLatin1Char('"') + f + QLatin1Char('"');
    }
    return quoted.join(QLatin1String(", ")).toUtf8() + "\r\n";
}

bool CsvWriter::writeBom()
{
    // The mark tells a spreadsheet that the text is UTF-8. It counts only at the very start, so it
    // has to be written before any row.
    return put(QByteArray("\xEF\xBB\xBF"));
}

bool CsvWriter::writeRow(const QStringList& fields)
{
    return put(line(fields));
}

bool CsvWriter::put(const QByteArray& bytes)
{
    // The first error sticks: nothing is written after it, and errorString() keeps the original
    // cause.
    if (!m_error.isEmpty())
        return false;
    // A short write is a failure too, since the rest of the line would be missing.
    if (m_device->write(bytes) != bytes.size()) {
        m_error = m_device->errorString();
        // An empty m_error means no error, here and in exportAdsCsv, so a device that gives no
        // text still needs one.
        if (m_error.isEmpty())
            m_error = QStringLiteral("Ошибка записи");
        return false;
    }
    return true;
}

namespace {

// One field's bytes between the quotes, inner quotes doubled.
void appendQuoted(QByteArray& out, const char* p, qsizetype n)
{
    out += '"';
    // Without a quote inside, the field is appended in one piece. Searching bytes works for UTF-8,
    // where the quote's byte never occurs within a longer character.
    if (!std::memchr(p, '"', static_cast<size_t>(n))) {
        out.append(p, n);
    } else {
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] == '"')
                out += '"';
            out += p[i];
        }
    }
    out += '"';
}

void appendGuarded(QByteArray& out, const char* p, qsizetype n)
{
    if (needsFormulaGuard(QByteArrayView(p, n))) {
        // The apostrophe goes inside the quotes: =1 is written as "'=1".
        QByteArray guarded = QByteArray(1, '\'') + QByteArray(p, n);
        appendQuoted(out, guarded.constData(), guarded.size());
        return;
    }
    appendQuoted(out, p, n);
}

// A stored number as numberText writes it in the C locale.
qsizetype numberChars(double d, char* buf, qsizetype size)
{
    const double a = std::fabs(d);
    // Zero is tested by itself because it lies below 1e-6. From 1e-6 up to, but not including,
    // 1e21 the digits are written out, otherwise with an exponent: 0.5 stays 0.5, while 1e21
    // becomes 1e+21.
    const bool plain = a == 0 || (a >= 1e-6 && a < 1e21);
    const auto r = plain ? std::to_chars(buf, buf + size, d, std::chars_format::fixed)
                         : std::to_chars(buf, buf + size, d, std::chars_format::scientific);
    return r.ec == std::errc() ? r.ptr - buf : 0;
}

// The caller has to make sure that p reaches past the highest index.
bool isDigits(const char* p, std::initializer_list<int> at)
{
    for (int i : at)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// A value the fast formats do not cover: formatted as formatCell does, and
// guarded unless it was written as a number or date.
void appendOther(QByteArray& out, const char* p, qsizetype n, CellFormat format, const QLocale& locale)
{
    const QString raw = QString::fromUtf8(p, n);
    const QString text = formatCell(raw, format, locale);
    const QByteArray utf8 = text.toUtf8();
    if (text == raw)
        appendGuarded(out, utf8.constData(), utf8.size());
    else
        appendQuoted(out, utf8.constData(), utf8.size());
}

// The marks of a number in a locale: its decimal separator and the letter of its exponent.
struct NumberMarks
{
    QByteArray decimal;
    QByteArray exponent;
};

void appendCell(QByteArray& out, const Statement& st, int c, CellFormat format, const QLocale& locale,
                const NumberMarks& marks)
{
    // The type of this one value decides, not that of the column, as SQLite can hold text in a
    // numeric column. A Null is an empty field in every format, also in YesNo, where it is not a
    // "Нет".
    const ColumnType type = st.type(c);
    if (type == ColumnType::Null) {
        out += "\"\"";
        return;
    }
    char buf[64];
    switch (format) {
    case CellFormat::Text: {
        if (type == ColumnType::Float) {
            // As a text column shows a real: the shortest form.
            const auto r = std::to_chars(buf, buf + sizeof buf, st.real(c));
            appendQuoted(out, buf, r.ptr - buf);
            return;
        }
        const QByteArrayView text = st.utf8(c);
        appendGuarded(out, text.data(), text.size());
        return;
    }
    case CellFormat::Number: {
        if (type == ColumnType::Integer) {
            const auto r = std::to_chars(buf, buf + sizeof buf, st.int64(c));
            appendQuoted(out, buf, r.ptr - buf);
            return;
        }
        if (type == ColumnType::Float) {
            const qsizetype n = numberChars(st.real(c), buf, sizeof buf);
            if (marks.decimal == "." && marks.exponent == "e") {
                appendQuoted(out, buf, n);
            } else {
                QByteArray number(buf, n);
                // With a comma and E as marks, 1.5e+21 becomes 1,5E+21.
                number.replace('.', marks.decimal).replace('e', marks.exponent);
                appendQuoted(out, number.constData(), number.size());
            }
            return;
        }
        // Text in a number column is left to appendOther, which tries to parse it.
        break;
    }
    case CellFormat::Date:
    case CellFormat::DateTime: {
        if (type != ColumnType::Text)
            break;
        const QByteArrayView text = st.utf8(c);
        const char* p = text.data();
        const qsizetype n = text.size();
        // The length comes first, so that p[4] to p[9] are read only when they exist.
        const bool date = n >= 10 && p[4] == '-' && p[7] == '-' && isDigits(p, {0, 1, 2, 3, 5, 6, 8, 9});
        if (!date)
            break;
        if (format == CellFormat::Date) {
            // 2004-03-12 gives 12.03.2004. The result starts with a digit, so it needs no guard.
            const char d[10] = {p[8], p[9], '.', p[5], p[6], '.', p[0], p[1], p[2], p[3]};
            appendQuoted(out, d, 10);
            return;
        }
        // Sixteen bytes cover the last index used, p[15]. 2004-03-12 14:30:00 gives 12.03.2004
        // 14:30.
        if (n >= 16 && p[10] == ' ' && p[13] == ':') {
            const char d[16] = {p[8], p[9], '.', p[5],  p[6],  '.', p[0],  p[1],
                                p[2], p[3], ' ', p[11], p[12], ':', p[14], p[15]};
            appendQuoted(out, d, 16);
            return;
        }
        // A date without a time goes on to appendOther, which shows it with 00:00.
        break;
    }
    case CellFormat::YesNo: {
        bool yes = false;
        if (type == ColumnType::Integer || type == ColumnType::Float) {
            yes = st.real(c) != 0;
        } else {
            bool ok = false;
            // Text is read as a number: "1" is yes, while "0" and text that is no number are no.
            const double d = st.blob(c).toByteArray().toDouble(&ok);
            yes = ok && d != 0;
        }
        out += yes ? "\"Да\"" : "\"Нет\"";
        return;
    }
    }
    // Reached only through the breaks above, by values whose stored form the quick branches do not
    // handle.
    const QByteArrayView text = st.utf8(c);
    appendOther(out, text.data(), text.size(), format, locale);
}

// The rows straight from the engine into the output bytes: no variant, no
// UTF-16 text on the way.
bool exportFast(Engine& engine, bool server, CsvWriter& w, const AdQuery& query, QString* error)
{
    QString idList;
    Statement st(engine, adRowsSql(query, &idList, server).toUtf8());
    if (!st.prepared()) {
        if (error)
            *error = st.errorText();
        return false;
    }
    int at = 1;
    // A named variable, so the bytes stay in place for as long as the statement is stepped.
    const QByteArray ids = idList.toUtf8();
    if (!idList.isEmpty())
        st.bindUtf8(at++, ids, true);
    for (const QVariant& v : query.whereValues)
        st.bind(at++, v);
    const int n = static_cast<int>(query.columns.size());
    QList<CellFormat> formats;
    for (const OutColumn& c : query.columns)
        formats << c.format;
    const NumberMarks marks{query.locale.decimalPoint().toUtf8(), query.locale.exponential().toUtf8()};
    constexpr qsizetype kFlush = 1 << 19;
    QByteArray out;
    // The size is checked only after a whole row, so the buffer can run past kFlush; the extra
    // 65,536 bytes leave room for that without growing it.
    out.reserve(kFlush + (1 << 16));
    bool written = true;
    // written is tested first, so no further row is read after a failed write.
    while (written && st.step()) {
        for (int c = 0; c < n; ++c) {
            if (c)
                out += ", ";
            appendCell(out, st, c, formats.at(c), query.locale, marks);
        }
        out += "\r\n";
        if (out.size() >= kFlush) {
            written = w.writeBytes(out);
            // resize(0) keeps the allocated memory for the next batch.
            out.resize(0);
        }
    }
    // The last rows, which did not fill the buffer up to kFlush.
    if (written && !out.isEmpty())
        written = w.writeBytes(out);
    const bool ok = written && !st.failed();
    // A failed write is reported from the writer, anything else from the statement.
    if (!ok && error)
        *error = written ? st.errorText() : w.errorString();
    return ok;
}

} // namespace

bool exportAdsCsv(QIODevice* device, const QSqlDatabase& db, const AdQuery& query, QString* error)
{
    CsvWriter w(device);
    if (!w.writeBom() || !w.writeRow(guardedCaptions(query))) {
        if (error)
            *error = w.errorString();
        return false;
    }
    // The mark and a caption line are already on the device here. A caller that passes its own
    // device has to discard the output after any failure, as exportAdsCsvFile does.
    if (query.columns.isEmpty()) {
        if (error)
            *error = QStringLiteral("Нет видимых столбцов");
        return false;
    }
    // The quick way writes dates only as dd.MM.yyyy, so a query with isoDates takes the other one.
    if (const std::unique_ptr<Engine> engine = engineOf(db); engine && !query.isoDates)
        return exportFast(*engine, isServerConnection(db), w, query, error);
    QString readError;
    const bool read = readGuardedAdRows(
        db, query, [&](const QStringList& row) { return w.writeRow(row); }, &readError);
    // Checked before read: a failed writeRow stops the reading, and readAdRows reports such a stop
    // as success.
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

bool exportAdsCsvFile(const QString& path, const QSqlDatabase& db, const AdQuery& query, QString* error)
{
    // QSaveFile collects the output in a temporary file, and an existing file at path stays as it
    // was until commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!exportAdsCsv(&file, db, query, error)) {
        file.cancelWriting();
        return false;
    }
    // Putting the finished file in place can fail as well, so success is reported only after it.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
