/*
 * Presents the ads of tblAd as an editable Qt table. A query gives just the ordered keys; row
 * values are read a page at a time when a view asks for them, and a bounded cache holds them. An
 * edit goes to the database at once, guarded by the value the cell showed; one refused for the
 * moment is held, laid over the stored value and tried again later. In a writable database an
 * extra last row gathers a new ad until it can be inserted. Set the database and the catalogue
 * before calling requery(), which opens the list.
 */
#include "browser/widgets/AdTableModel.h"

#include "browser/core/FilterCondition.h"
#include "db/DbFile.h"
#include "db/SqlHelpers.h"
#include "db/SqliteEngine.h"
#include "db/DbEngine.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "interaction/UserIo.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Builds the marks for an IN or VALUES list: 3 gives "?,?,?", and 0 gives an empty string.
QString placeholders(qsizetype n)
{
    QString s;
    s.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// Null counts as no and a number other than zero as yes, so the -1 that storedValue() writes and a
// 1 from elsewhere read alike.
bool isYes(const QVariant& v)
{
    return !v.isNull() && v.toLongLong() != 0;
}

// A colour number with red in the lowest byte.
QColor colorOf(const QVariant& v)
{
    // The cast keeps the low 32 bits, so a negative number splits into bytes too. For example
    // 16711680 gives red 0, green 0, blue 255.
    const auto n = static_cast<quint32>(v.toLongLong());
    return QColor(int(n & 0xff), int((n >> 8) & 0xff), int((n >> 16) & 0xff));
}

// Numbers and dates to the right, check boxes centred, text to the left;
// headings as their cells.
Qt::Alignment alignmentOf(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Number:
    case ColumnKind::Date:
    case ColumnKind::DateTime:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnKind::YesNo:
        return Qt::AlignCenter;
    case ColumnKind::Text:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

AdTableModel::AdTableModel(QObject* parent) : QAbstractTableModel(parent), m_locale(QLocale::system()) {}

AdTableModel::~AdTableModel() = default;

// Drops what belonged to the former database, the half-typed new line and the unsaved edits
// included, since their keys mean nothing in another one. The model has no rows until requery()
// succeeds, because rowCount() depends on m_open.
void AdTableModel::setDatabase(const QSqlDatabase& db)
{
    beginResetModel();
    m_db = db;
    m_readOnly = ::isReadOnly(db);
    m_ids.clear();
    m_pages.clear();
    m_newLine.clear();
    m_unsaved.clear();
    m_open = false;
    // A page request made before this point carries the old number, and applyPage() turns it away.
    ++m_generation;
    endResetModel();
}

// Keeps the keys and the unsaved edits, which are filed by field name, but drops what is filed by
// column position: the cached pages and the new line.
void AdTableModel::setCatalogue(const AdCatalogue& catalogue)
{
    // An unchanged catalogue keeps the cached pages. The select list is empty until a catalogue
    // with columns has been set, so the first one is not skipped.
    if (catalogue == m_catalogue && !m_selectList.isEmpty())
        return;
    beginResetModel();
    m_catalogue = catalogue;
    QStringList names;
    // The select list follows the catalogue's order; fetchRows() relies on this to match values to
    // columns by position.
    for (const auto& c : m_catalogue.columns())
        names << sqlColumnName(c.DataField);
    m_selectList = names.join(QLatin1String(", "));
    m_newLine.clear();
    m_favoritesColumn = m_catalogue.indexOfDataField(QStringLiteral("Favorites"));
    m_colorExampleColumn = m_catalogue.indexOfDataField(QStringLiteral("ColorExample"));
    m_addTimeColumn = m_catalogue.indexOfDataField(QStringLiteral("AddTime"));
    m_pages.clear();
    ++m_generation;
    endResetModel();
}

// Reads the keys in display order, and the values later by page. The two arguments are SQL text
// without their WHERE and ORDER BY words, and either may be empty. On failure the model is left
// closed with no rows and the reason goes to error, if given. Unsaved edits survive, as they are
// filed by ad ID and not by row.
bool AdTableModel::requery(const QString& where, const QString& orderBy, QString* error)
{
    beginResetModel();
    ++m_generation;
    m_ids.clear();
    m_pages.clear();
    m_open = false;
    m_newCount = 0;
    m_where = where;
    m_orderBy = orderBy;
    // Under a filter the new ads are counted on the way, as a second pass
    // would cost as much as the first; without one the keys come from the
    // table alone, and the index on AddTime counts them (see below).
    const bool countNew = m_addTimeColumn >= 0 && !m_newSince.isEmpty() && !where.isEmpty();
    // An ad without AddTime makes the comparison null, not 1, so it is not counted as new.
    QString sql =
        countNew ? QStringLiteral("SELECT ID, AddTime > ?1 FROM tblAd") : QStringLiteral("SELECT ID FROM tblAd");
    if (!where.isEmpty())
        sql += QLatin1String(" WHERE ") + where;
    // PostgreSQL by default sorts nulls last in ascending order where SQLite puts them first, so
    // its order text is adapted on the way.
    if (!orderBy.isEmpty())
        sql += QLatin1String(" ORDER BY ") +
               (m_db.driverName() == QLatin1String("QPSQL") ? orderWithSqliteNulls(orderBy) : orderBy);
    // This reason stands when the catalogue is empty and no query is run at all.
    QString why = QStringLiteral("no columns");
    if (!m_catalogue.isEmpty()) {
        // The keys of a million ads come straight from the engine: no
        // per-row variant on the way.
        if (const std::unique_ptr<Engine> engine = engineOf(m_db)) {
            Statement st(*engine, sql.toUtf8());
            const QByteArray mark = m_newSince.toUtf8();
            if (st.prepared() && (!countNew || st.bindUtf8(1, mark))) {
                while (st.step()) {
                    m_ids.append(st.int64(0));
                    if (countNew && st.integer(1) == 1)
                        ++m_newCount;
                }
            }
            m_open = !st.failed();
            if (!m_open)
                why = st.errorText();
        } else {
            QSqlQuery q(m_db);
            q.setForwardOnly(true);
            bool ran = q.prepare(sql);
            if (ran && countNew)
                q.addBindValue(m_newSince);
            if (ran && q.exec()) {
                while (q.next()) {
                    m_ids.append(q.value(0).toLongLong());
                    if (countNew && q.value(1).toInt() == 1)
                        ++m_newCount;
                }
            }
            // next() returns false both at the end and on an error, so the last error has to tell
            // whether the list is complete.
            m_open = q.isActive() && q.lastError().type() == QSqlError::NoError;
            if (!m_open)
                why = q.lastError().text();
        }
        // Keys read before a failure are thrown away: a partial list would look like a complete
        // result.
        if (!m_open) {
            m_ids.clear();
            m_newCount = 0;
        }
    }
    // Needs m_open and m_where already set, as the count uses both.
    if (m_open && !countNew)
        recountNew();
    if (!m_open && error)
        *error = why;
    endResetModel();
    return m_open;
}

void AdTableModel::close()
{
    beginResetModel();
    ++m_generation;
    m_ids.clear();
    m_pages.clear();
    m_open = false;
    endResetModel();
}

// Gives 0 for a row outside the ads, which includes the empty line at the end.
qint64 AdTableModel::idAt(int row) const
{
    return row >= 0 && row < m_ids.size() ? m_ids.at(row) : 0;
}

// Searches the keys from the start, so the cost grows with the list. Gives -1 when the ad is not
// in it.
int AdTableModel::rowOfId(qint64 id) const
{
    return static_cast<int>(m_ids.indexOf(id));
}

// Gives the value as last read from the database, not an unsaved edit laid over it. An unknown
// field and a row without values both give an invalid variant.
QVariant AdTableModel::value(int row, const QString& dataField) const
{
    const int column = m_catalogue.indexOfDataField(dataField);
    const QVector<QVariant>* values = column < 0 ? nullptr : rowValues(row);
    return values ? values->value(column) : QVariant();
}

// Takes a snapshot of the keys of one page with the current generation, so that the rows can be
// fetched and applied as separate steps. The last page may be short: with 250 ads and a page size
// of 100, page 2 would hold rows 200 to 249.
AdTableModel::PageRequest AdTableModel::pageRequest(int page) const
{
    PageRequest r;
    r.generation = m_generation;
    r.page = page;
    const int first = page * kPageSize;
    const int last = std::min(first + kPageSize, adCount());
    for (int i = first; i < last; ++i)
        r.ids.append(m_ids.at(i));
    return r;
}

// Returns the rows by ID, because an IN list promises no order. An ID without a row is absent from
// the result, and a query that fails gives an empty one.
QHash<qint64, QVector<QVariant>> AdTableModel::fetchRows(const QList<qint64>& ids) const
{
    QHash<qint64, QVector<QVariant>> rows;
    if (ids.isEmpty() || m_selectList.isEmpty())
        return rows;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QLatin1String("SELECT ID, ") + m_selectList + QLatin1String(" FROM tblAd WHERE ID IN (") +
                   placeholders(ids.size()) + QLatin1Char(')')))
        return rows;
    for (qint64 id : ids)
        q.addBindValue(id);
    if (!q.exec())
        return rows;
    const int n = m_catalogue.size();
    while (q.next()) {
        QVector<QVariant> values(n);
        // Position 0 of the result is the ID, so catalogue column c is at c + 1.
        for (int c = 0; c < n; ++c)
            values[c] = q.value(c + 1);
        rows.insert(q.value(0).toLongLong(), values);
    }
    return rows;
}

// Puts fetched rows into the cache in the order of the requested keys, unless the list or the
// columns have been reset since the request was made. It is const because the cache is not part of
// the model's visible state.
bool AdTableModel::applyPage(const PageRequest& request, const QHash<qint64, QVector<QVariant>>& rows) const
{
    if (request.generation != m_generation)
        return false;
    Page page;
    page.lastUse = ++m_useClock;
    page.rows.reserve(request.ids.size());
    for (qint64 id : request.ids)
        page.rows.append(rows.value(id)); // an ad deleted meanwhile shows empty
    // Makes room before the insert by dropping the page unused for longest. This ends the life of
    // pointers that rowValues() gave into that page, so callers must not hold one across a call
    // that may load another page.
    while (m_pages.size() >= kMaxPages) {
        auto oldest = std::min_element(m_pages.begin(), m_pages.end(),
                                       [](const Page& a, const Page& b) { return a.lastUse < b.lastUse; });
        m_pages.erase(oldest);
    }
    m_pages.insert(request.page, page);
    return true;
}

// Finds the values of an ad, reading its page first if it is not cached; a view that paints a new
// area therefore waits here for the database. Gives null for the empty line, a row out of range
// and an ad that is no longer in the table. The pointer leads into the cache and is good for
// immediate use only.
const QVector<QVariant>* AdTableModel::rowValues(int row) const
{
    if (row < 0 || row >= adCount())
        return nullptr;
    const int page = row / kPageSize;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        const PageRequest request = pageRequest(page);
        ++m_pageReads;
        if (!applyPage(request, fetchRows(request.ids)))
            return nullptr;
        it = m_pages.find(page);
    } else {
        // The use clock decides which page applyPage() drops, so a hit has to move it too.
        it->lastUse = ++m_useClock;
    }
    const auto& rows = it->rows;
    const int i = row % kPageSize;
    // An empty vector marks an ad whose row was not found when the page was read.
    return i < rows.size() && !rows.at(i).isEmpty() ? &rows.at(i) : nullptr;
}

// Reads one ad again and replaces it in its cached page. A page that is not cached needs nothing,
// as its next use reads it afresh. The whole row is announced, because a new colour can change
// several columns at once.
void AdTableModel::refreshRow(int row)
{
    const int page = row / kPageSize;
    auto it = m_pages.find(page);
    if (it != m_pages.end()) {
        const auto fresh = fetchRows({idAt(row)});
        const int i = row % kPageSize;
        if (i < it->rows.size())
            it->rows[i] = fresh.value(idAt(row));
    }
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// With 3 ads in a writable database there are 4 rows, and row 3 is the empty line for a new ad.
// Child indexes have no rows, as the table is not a tree.
int AdTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_open)
        return 0;
    return adCount() + (m_readOnly ? 0 : 1);
}

int AdTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_catalogue.size();
}

// Text that cannot be read as the number or date its column expects is shown as stored, so that
// odd data stays visible.
QString AdTableModel::displayText(const AdColumn& column, const QVariant& raw, const QLocale& locale)
{
    if (raw.isNull())
        return {};
    switch (column.Kind) {
    case ColumnKind::Number: {
        bool ok = false;
        const double d = raw.toDouble(&ok);
        if (!ok)
            return raw.toString();
        return numberText(d, locale);
    }
    case ColumnKind::YesNo:
        return isYes(raw) ? QStringLiteral("Да") : QStringLiteral("Нет");
    case ColumnKind::Date:
    case ColumnKind::DateTime: {
        const auto d = readUserDate(raw.toString());
        if (!d)
            return raw.toString();
        return column.Kind == ColumnKind::Date ? d->toString(QStringLiteral("dd.MM.yyyy"))
                                               : d->toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    case ColumnKind::Text:
        break;
    }
    return raw.toString();
}

// Differs from displayText() just for a readable date with time: a cell showing 05.03.2024 10:20
// opens for editing as 05.03.2024 10:20:30.
QString AdTableModel::editText(const AdColumn& column, const QVariant& raw, const QLocale& locale)
{
    if (column.Kind == ColumnKind::DateTime && !raw.isNull()) {
        // Editing a time and leaving it as it was keeps its seconds.
        if (const auto d = readUserDate(raw.toString()))
            return d->toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    return displayText(column, raw, locale);
}

QVariant AdTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_catalogue.size() || index.row() >= rowCount())
        return {};
    const AdColumn& column = m_catalogue.at(index.column());
    // Answered from the column alone, before the row is looked up, so a question about alignment
    // does not load a page.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignmentOf(column.Kind));
    const QVector<QVariant>* values = nullptr;
    QVariant raw;
    if (isNewLine(index.row())) {
        raw = m_newLine.value(index.column());
        // Comes before the null test below: an untouched check box must be drawn unchecked, not
        // left out.
        if (role == Qt::CheckStateRole && column.Kind == ColumnKind::YesNo)
            return isYes(raw) ? Qt::Checked : Qt::Unchecked;
        if (raw.isNull() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
            return {};
    } else {
        values = rowValues(index.row());
        if (!values)
            return {};
        raw = values->value(index.column());
        if (!m_unsaved.isEmpty()) {
            const auto ad = m_unsaved.constFind(idAt(index.row()));
            // The unsaved value replaces the stored one for the roles below, and its red text goes
            // before the colours of favourites and of the colour example.
            if (ad != m_unsaved.cend() && ad->contains(column.DataField)) {
                if (role == Qt::ForegroundRole)
                    return QBrush(QColor(255, 0, 0)); // not in the file yet
                raw = ad->value(column.DataField);
            }
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return column.Kind == ColumnKind::YesNo ? QVariant() : QVariant(displayText(column, raw, m_locale));
    case Qt::EditRole:
        return column.Kind == ColumnKind::YesNo ? QVariant(isYes(raw)) : QVariant(editText(column, raw, m_locale));
    case Qt::ToolTipRole:
        return column.Kind == ColumnKind::YesNo ? QVariant() : QVariant(displayText(column, raw, m_locale));
    case Qt::CheckStateRole:
        if (column.Kind == ColumnKind::YesNo)
            return isYes(raw) ? Qt::Checked : Qt::Unchecked;
        return {};
    case RawRole:
        return raw;
    case Qt::BackgroundRole:
        // The text gets this same colour under ForegroundRole, so the number disappears into the
        // background and the cell shows as a patch of colour.
        if (index.column() == m_colorExampleColumn && !raw.isNull())
            return QBrush(colorOf(raw));
        return {};
    case Qt::ForegroundRole:
        if (index.column() == m_colorExampleColumn && !raw.isNull())
            return QBrush(colorOf(raw));
        if (m_favoritesHighlight && m_favoritesColumn >= 0 && values && isYes(values->value(m_favoritesColumn)))
            return QBrush(QColor(0, 0, 255));
        return {};
    case Qt::FontRole:
        if (values && isNewValues(*values)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

// An ad added exactly at the mark is not new; the SQL counts use the same strict comparison, so
// the bold rows and the counter agree.
bool AdTableModel::isNewValues(const QVector<QVariant>& values) const
{
    // Both texts are 'YYYY-MM-DD HH:MM:SS': their order is the times' order.
    if (m_addTimeColumn < 0 || m_newSince.isEmpty())
        return false;
    const QVariant added = values.value(m_addTimeColumn);
    return !added.isNull() && added.toString() > m_newSince;
}

bool AdTableModel::isNewAd(int row) const
{
    if (row < 0 || row >= adCount())
        return false;
    const QVector<QVariant>* values = rowValues(row);
    return values && isNewValues(*values);
}

// Counts by query the new ads that match the current filter. The result is 0 when the list is
// closed or empty, when no mark is set and when the query fails.
void AdTableModel::recountNew()
{
    m_newCount = 0;
    if (!m_open || m_addTimeColumn < 0 || m_newSince.isEmpty() || m_ids.isEmpty())
        return;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The filter needs its brackets: for "a OR b", a bare AND would bind to a alone and count the
    // ads matching b whatever their age.
    if (q.prepare(QStringLiteral("SELECT COUNT(1) FROM tblAd WHERE AddTime > ?") +
                  (m_where.isEmpty() ? QString() : QStringLiteral(" AND (") + m_where + QLatin1Char(')')))) {
        q.addBindValue(m_newSince);
        if (q.exec() && q.next())
            m_newCount = q.value(0).toInt();
    }
}

void AdTableModel::setNewSince(const QString& since)
{
    if (since == m_newSince)
        return;
    m_newSince = since;
    // A mark moved to now leaves few ads after it: the index finds them.
    recountNew();
    // The mark affects nothing but the bold font, so views need not fetch the other roles again.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole});
}

// Turns what an editor or a check box hands over into the form the table stores. False means the
// input cannot be read as the column's kind or came under an unsuitable role; *out is then left as
// it was.
bool AdTableModel::storedValue(const AdColumn& column, const QVariant& value, int role, QVariant* out) const
{
    if (column.Kind == ColumnKind::YesNo) {
        // A check box sends a Qt::CheckState and an editor a plain boolean, so the two are read
        // differently. Yes is stored as -1.
        const bool yes = role == Qt::CheckStateRole ? value.toInt() == Qt::Checked : value.toBool();
        *out = yes ? -1 : 0;
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    switch (column.Kind) {
    // A positive maxLength cuts longer text instead of refusing it; zero or less sets no limit.
    case ColumnKind::Text:
        *out = column.maxLength > 0 ? text.left(column.maxLength) : text;
        return true;
    case ColumnKind::Number: {
        // Clearing the cell stores null, not zero.
        if (text.trimmed().isEmpty()) {
            *out = QVariant();
            return true;
        }
        const auto d = readNumber(text, m_locale);
        if (!d)
            return false;
        *out = *d;
        return true;
    }
    case ColumnKind::Date:
    case ColumnKind::DateTime: {
        if (text.trimmed().isEmpty()) {
            *out = QVariant();
            return true;
        }
        // 5 March 2024 is stored as 2024-03-05, followed by the time as HH:mm:ss in a DateTime
        // column. Text in this form sorts by time, which the comparisons with the new-ads mark
        // depend on.
        const auto d = readUserDate(text);
        if (!d)
            return false;
        *out = column.Kind == ColumnKind::Date ? d->date().toString(QStringLiteral("yyyy-MM-dd"))
                                               : d->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return true;
    }
    case ColumnKind::YesNo:
        break;
    }
    return false;
}

// Lists the further columns that follow from a colour name, as tblColors has them. The list is
// empty for an unknown colour or a failed query, and leaves out columns that are not in the
// catalogue. The connection has to provide the SQL function kvfold, without which the query cannot
// be prepared.
QList<QPair<QString, QVariant>> AdTableModel::colourWrites(const QString& name) const
{
    QList<QPair<QString, QVariant>> writes;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT ColorDesc, ColorExample, Metallic FROM tblColors WHERE kvfold(ColorName) = kvfold(?)")))
        return writes;
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return writes;
    auto add = [&](const char* field, const QVariant& v) {
        if (m_catalogue.byDataField(QLatin1String(field)))
            writes.append({QLatin1String(field), v});
    };
    // Written even when the table has no description, so that the former colour's text does not
    // remain.
    add("ColorDesc", q.value(0).isNull() ? QString() : q.value(0).toString());
    // The flag is set for a metallic colour and left alone for another one; the colour example is
    // likewise left alone when the table has none.
    if (isYes(q.value(2)))
        add("Metallic", -1);
    if (!q.value(1).isNull())
        add("ColorExample", q.value(1));
    return writes;
}

QString AdTableModel::duplicateAdMessage()
{
    return QStringLiteral("Такое объявление уже есть в базе");
}

// Writes an edit to the database at once and ends in one of three ways: stored, dropped because it
// can never be taken, or kept as unsaved and shown in red. The last two both return false.
bool AdTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !(flags(index) & Qt::ItemIsEditable || flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const AdColumn& column = m_catalogue.at(index.column());
    // A check state belongs to a yes/no column and to no other, but EditRole is let through for
    // both kinds.
    if ((role == Qt::CheckStateRole) != (column.Kind == ColumnKind::YesNo) && role != Qt::EditRole)
        return false;
    QVariant stored;
    if (!storedValue(column, value, role, &stored))
        return false;
    if (isNewLine(index.row()))
        return setNewLineValue(index, stored);

    const qint64 id = idAt(index.row());
    // What the cell showed before the edit: the file must still hold it, or
    // someone else has changed the cell since (another window, another desk).
    const QVector<QVariant>* shownRow = rowValues(index.row());
    // A copy, since the cache may change during the write. It comes from the cached page, so for a
    // red cell it is the value last read from the database and not the unsaved text.
    const QVariant shown = shownRow ? shownRow->value(index.column()) : QVariant();
    QString why;
    bool never = false;
    if (!writeEdit(id, index.column(), stored, &why, &never, shownRow ? &shown : nullptr)) {
        // A value the table can never take (the text of another ad) is said
        // and dropped; one refused for the moment stays in the cell.
        if (never) {
            if (!why.isEmpty())
                emit writeRefused(why);
            refreshRow(index.row());
            return false;
        }
        m_unsaved[id].insert(column.DataField, stored);
        emit dataChanged(index, index);
        emit writeRefused(unsavedMessage(why));
        return false;
    }
    // The older unsaved value of this cell is now out of date. It must go before saveUnsaved()
    // runs below, which would otherwise write it over the edit just stored.
    if (auto ad = m_unsaved.find(id); ad != m_unsaved.end()) {
        ad->remove(column.DataField);
        if (ad->isEmpty())
            m_unsaved.erase(ad);
    }
    refreshRow(index.row());
    // The file takes writes again: the edits it refused before go in too.
    if (!m_unsaved.isEmpty())
        saveUnsaved();
    return true;
}

// Writes one cell, and the columns that follow from a new colour, in a single UPDATE. With shown
// given, the row is changed only if the cell still holds that value; a null pointer writes
// regardless. On failure *error gets the reason, so error must not be null, and *never, if given,
// tells whether trying again is pointless.
bool AdTableModel::writeEdit(qint64 id, int column, const QVariant& stored, QString* error, bool* never,
                             const QVariant* shown)
{
    // The columns to write: the edited one, and after a new colour what the
    // colour table knows of it.
    const QString& field = m_catalogue.at(column).DataField;
    QList<QPair<QString, QVariant>> writes{{field, stored}};
    if (field.compare(QLatin1String("Color"), Qt::CaseInsensitive) == 0) {
        // Compared with the database and not the cache. Entering the same colour again leaves the
        // description and the other colour columns alone, so values set there by hand survive;
        // null and empty text count as the same colour.
        const QVariant before = fetchRows({id}).value(id).value(column);
        const QString name = stored.toString();
        const bool changed = before.isNull() ? !name.isEmpty() : before.toString() != name;
        if (changed)
            writes += colourWrites(name);
    }

    QSqlQuery q(m_db);
    QStringList sets;
    for (const auto& w : writes)
        sets << sqlColumnName(w.first) + QLatin1String(" = ?");
    const QString update =
        QLatin1String("UPDATE tblAd SET ") + sets.join(QLatin1String(", ")) + QLatin1String(" WHERE ID = ?");
    // IS NOT DISTINCT FROM takes two nulls as equal. With a plain "=" a cell that was shown empty
    // would match no row, and each edit of it would look like a conflict. The guard covers the
    // edited column, not the colour columns written along with it.
    const QString guarded =
        update + QLatin1String(" AND ") + sqlColumnName(field) + QLatin1String(" IS NOT DISTINCT FROM ?");
    if (!q.prepare(shown ? guarded : update)) {
        *error = failureText(q.lastError());
        return false;
    }
    // Values are bound in the order of the marks: the new values, the ID, then the shown value of
    // the guard.
    for (const auto& w : writes)
        q.addBindValue(w.second);
    q.addBindValue(id);
    if (shown)
        q.addBindValue(*shown);
    if (!q.exec()) {
        // A broken constraint will be broken again on a retry, unlike a locked file, so it sets
        // *never. The word UNIQUE is looked for regardless of case, because SQLite and PostgreSQL
        // write it differently in their messages.
        const bool constraint = isConstraintRefusal(q.lastError());
        if (never)
            *never = constraint;
        *error = constraint && q.lastError().databaseText().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive)
                     ? duplicateAdMessage()
                     : failureText(q.lastError());
        return false;
    }
    // No row matched: the ad is gone or its cell no longer holds the shown value.
    if (shown && q.numRowsAffected() == 0)
        return resolveConflict(id, column, stored, error, never);
    return true;
}

// Settles a guarded write that matched no row. It reads the ad again and, if the cell holds a
// different value from the typed one, asks the user which to keep.
bool AdTableModel::resolveConflict(qint64 id, int column, const QVariant& stored, QString* error, bool* never)
{
    const AdColumn& c = m_catalogue.at(column);
    const auto now = fetchRows({id});
    if (!now.contains(id)) {
        if (never)
            *never = true;
        *error = QStringLiteral("Объявление %1 удалено из базы: изменение не записано.").arg(id);
        return false;
    }
    const QVariant current = now.value(id).value(column);
    // The file already holds what was typed: nothing to overwrite.
    if (current == stored || (current.isNull() && stored.isNull()))
        return true;
    const QString currentText = c.Kind == ColumnKind::YesNo
                                    ? (isYes(current) ? QStringLiteral("да") : QStringLiteral("нет"))
                                    : displayText(c, current, m_locale);
    const QString typedText = c.Kind == ColumnKind::YesNo
                                  ? (isYes(stored) ? QStringLiteral("да") : QStringLiteral("нет"))
                                  : displayText(c, stored, m_locale);
    const QString question =
        QStringLiteral("Поле \"%1\" объявления %2 уже изменено в базе после того, как было показано "
                       "(другим окном или пользователем): \"%3\".\nЗаменить его введённым значением \"%4\"?")
            .arg(c.Caption, QString::number(id), currentText, typedText);
    // The second write goes without a guard, so it cannot lead back here and ask again.
    if (userIo().ask(question, false))
        return writeEdit(id, column, stored, error, never, nullptr);
    // The other edit stays; the cell shows it.
    if (never)
        *never = true;
    // An empty reason together with *never makes setData() drop the edit without a message, as the
    // user has just made the choice.
    error->clear();
    return false;
}

// A native code that is not a plain number is passed on as 0.
QString AdTableModel::failureText(const QSqlError& error) const
{
    return dbFailureText(m_db.databaseName(), error.nativeErrorCode().toInt(), error.databaseText());
}

QString AdTableModel::unsavedMessage(const QString& why)
{
    return QStringLiteral("Изменение не сохранено. ") + why +
           QStringLiteral("\nВведённое значение оставлено в ячейке (красным) и будет записано при следующей "
                          "правке или при обновлении списка.");
}

// Counts cells, not ads: two unsaved cells in one ad and one in another give 3.
int AdTableModel::unsavedCount() const
{
    int n = 0;
    for (const auto& ad : m_unsaved)
        n += static_cast<int>(ad.size());
    return n;
}

bool AdTableModel::isUnsaved(int row, int column) const
{
    const auto ad = m_unsaved.constFind(idAt(row));
    return column >= 0 && column < m_catalogue.size() && ad != m_unsaved.cend() &&
           ad->contains(m_catalogue.at(column).DataField);
}

// Tries the held edits again, ad by ad. Those stored, and those that can never be taken, leave
// m_unsaved; the first temporary refusal stops the run and returns false.
bool AdTableModel::saveUnsaved(QString* error)
{
    // The loops walk over a copy because m_unsaved itself shrinks as cells are settled.
    const auto pending = m_unsaved;
    for (auto ad = pending.cbegin(); ad != pending.cend(); ++ad) {
        for (auto cell = ad->cbegin(); cell != ad->cend(); ++cell) {
            const int column = m_catalogue.indexOfDataField(cell.key());
            const int row = rowOfId(ad.key());
            const QVector<QVariant>* shownRow = row >= 0 ? rowValues(row) : nullptr;
            // Just an ad in the present list has a shown value to guard its write; for an ad
            // outside it the null pointer passed below means a write without a guard.
            const QVariant shown = shownRow && column >= 0 ? shownRow->value(column) : QVariant();
            QString why;
            bool never = false;
            if (column >= 0 && !writeEdit(ad.key(), column, cell.value(), &why, &never, shownRow ? &shown : nullptr) &&
                !never) {
                // The first refusal stands for the rest: each would wait out the busy timeout.
                if (error)
                    *error = why;
                // Cells settled before this one have already left m_unsaved, so the next call goes
                // on with what remains.
                return false;
            }
            m_unsaved[ad.key()].remove(cell.key());
        }
        m_unsaved.remove(ad.key());
        if (const int row = rowOfId(ad.key()); row >= 0)
            refreshRow(row);
    }
    return true;
}

// Gathers the typed values and inserts the ad as soon as its Ad field has more than blanks. Until
// then it returns true with nothing stored. If the insert is refused, the typed line stays for
// correction.
bool AdTableModel::setNewLineValue(const QModelIndex& index, const QVariant& stored)
{
    // The empty line holds what is typed into it until it has an ad text:
    // a check box ticked or a price typed first stores no blank ad.
    m_newLine.insert(index.column(), stored);
    const int row = index.row();
    emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    const int ad = m_catalogue.indexOfDataField(QStringLiteral("Ad"));
    if (ad < 0 || m_newLine.value(ad).toString().trimmed().isEmpty())
        return true;

    QList<QPair<QString, QVariant>> writes;
    for (auto it = m_newLine.cbegin(); it != m_newLine.cend(); ++it)
        writes.append({m_catalogue.at(it.key()).DataField, it.value()});
    const int color = m_catalogue.indexOfDataField(QStringLiteral("Color"));
    if (color >= 0 && !m_newLine.value(color).toString().isEmpty()) {
        for (const auto& w : colourWrites(m_newLine.value(color).toString())) {
            const int c = m_catalogue.indexOfDataField(w.first);
            // A value typed by the user goes before the one from the colour table.
            if (!m_newLine.contains(c))
                writes.append(w);
        }
    }
    // One text is stored once: a repeat keeps the typed line and says why.
    {
        // The enclosing block ends this SELECT before the INSERT starts.
        QSqlQuery known(m_db);
        known.setForwardOnly(true);
        if (known.prepare(QStringLiteral("SELECT 1 FROM tblAd WHERE Ad = ? LIMIT 1"))) {
            known.addBindValue(m_newLine.value(ad).toString());
            if (known.exec() && known.next()) {
                emit newLineRefused(duplicateAdMessage());
                return false;
            }
        }
    }
    QStringList names;
    for (const auto& w : writes)
        names << sqlColumnName(w.first);
    QSqlQuery q(m_db);
    if (!q.prepare(QLatin1String("INSERT INTO tblAd (") + names.join(QLatin1String(", ")) +
                   QLatin1String(") VALUES (") + placeholders(writes.size()) + QLatin1Char(')')))
        return false;
    for (const auto& w : writes)
        q.addBindValue(w.second);
    if (!q.exec()) {
        // The table's own constraint can still refuse a text that the check above let through,
        // such as one added by another user in between.
        const bool repeat = q.lastError().databaseText().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive);
        emit newLineRefused(repeat ? duplicateAdMessage()
                                   : QStringLiteral("Объявление не добавлено (введённое осталось в строке). ") +
                                         failureText(q.lastError()));
        return false;
    }
    const qint64 id = q.lastInsertId().toLongLong();
    m_newLine.clear();
    beginInsertRows(QModelIndex(), row, row); // before the empty line
    // The ad goes to the end whatever the filter and order are; the next requery() decides its
    // proper place.
    m_ids.append(id);
    // The cached page that this row falls into was read without it. With 250 ads and a page size
    // of 100, page 2 holds 50 rows and has no place for row 250 until it is read again.
    m_pages.remove(row / kPageSize);
    endInsertRows();
    // This reads the row back from the table, so an AddTime filled in by the database counts as
    // well.
    if (isNewAd(row))
        ++m_newCount;
    // The empty line is now one row further down and must be painted without the typed values.
    emit dataChanged(this->index(row + 1, 0), this->index(row + 1, columnCount() - 1));
    emit countChanged();
    return true;
}

// setData() checks these flags before writing, so a column barred here is barred from editing
// through the model.
Qt::ItemFlags AdTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= m_catalogue.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const AdColumn& column = m_catalogue.at(index.column());
    if (m_readOnly || column.DataField.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        return f; // given by the database, or a file that takes no changes
    if (column.Kind == ColumnKind::YesNo)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

QVariant AdTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_catalogue.size()) {
        if (role == Qt::DisplayRole)
            return m_catalogue.at(section).Caption;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(alignmentOf(m_catalogue.at(section).Kind));
        if (role == Qt::DecorationRole && m_headerIcons.contains(section))
            return m_headerIcons.value(section);
        return {};
    }
    // The empty line is marked with a star; the ads get an empty heading in place of Qt's row
    // number.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return isNewLine(section) ? QStringLiteral("*") : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The range must lie within the ads, so a request that includes the empty line is refused whole.
bool AdTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > adCount())
        return false;
    QList<qint64> ids;
    for (int i = row; i < row + count; ++i)
        ids.append(m_ids.at(i));
    return deleteIds(ids);
}

// Deletes the ads in one transaction and changes the list only after the commit, so a failure
// leaves the rows on view. The IDs need not be in the present list; an empty list of them succeeds
// at once.
bool AdTableModel::deleteIds(const QList<qint64>& ids, QString* error)
{
    if (ids.isEmpty())
        return true;
    Transaction transaction(m_db);
    if (!transaction.active()) {
        if (error)
            *error = dbFailureText(m_db.databaseName(), transaction.errorCode(), transaction.errorText());
        return false;
    }
    QSqlQuery q(m_db);
    // Databases limit the number of marks in one statement, so the work is split: 1200 IDs go as
    // 500, 500 and 200.
    constexpr qsizetype kChunk = 500;
    const bool countNew = m_addTimeColumn >= 0 && !m_newSince.isEmpty();
    int newGone = 0;
    for (qsizetype first = 0; first < ids.size(); first += kChunk) {
        const QList<qint64> chunk = ids.mid(first, kChunk);
        // The new ads have to be counted before the DELETE below, while their AddTime can still be
        // read.
        if (countNew && q.prepare(QLatin1String("SELECT COUNT(1) FROM tblAd WHERE AddTime > ? AND ID IN (") +
                                  placeholders(chunk.size()) + QLatin1Char(')'))) {
            q.addBindValue(m_newSince);
            for (qint64 id : chunk)
                q.addBindValue(id);
            if (q.exec() && q.next())
                newGone += q.value(0).toInt();
        }
        if (!q.prepare(QLatin1String("DELETE FROM tblAd WHERE ID IN (") + placeholders(chunk.size()) +
                       QLatin1Char(')'))) {
            if (error)
                *error = failureText(q.lastError());
            return false;
        }
        for (qint64 id : chunk)
            q.addBindValue(id);
        if (!q.exec()) {
            if (error)
                *error = failureText(q.lastError());
            return false;
        }
    }
    // Lets go of the last statement before the commit, which an open one could hold up.
    q.finish();
    if (!transaction.commit()) {
        if (error)
            *error = dbFailureText(m_db.databaseName(), transaction.errorCode(), transaction.errorText());
        return false;
    }
    // Take the rows out of the list from the bottom up, a run at a time.
    QSet<qint64> gone(ids.begin(), ids.end());
    // Going upwards keeps the positions still to be checked unchanged. With keys 5, 6, 7, 8 and 6
    // and 7 deleted, the scan passes row 3, removes rows 1 to 2 in one step and goes on at row 0.
    for (int row = adCount() - 1; row >= 0;) {
        if (!gone.contains(m_ids.at(row))) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && gone.contains(m_ids.at(first - 1)))
            --first;
        // Views require the keys to change between the begin and end calls, and one pair serves
        // the whole run.
        beginRemoveRows(QModelIndex(), first, row);
        m_ids.remove(first, row - first + 1);
        m_pages.clear(); // positions moved
        endRemoveRows();
        row = first - 1;
    }
    m_newCount = std::max(0, m_newCount - newGone);
    emit countChanged();
    return true;
}

void AdTableModel::setFavoritesHighlight(bool on)
{
    if (on == m_favoritesHighlight)
        return;
    m_favoritesHighlight = on;
    // Just the text colour depends on this switch, so no other role is announced.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

// Icons are filed by column position; a null icon takes the present one away.
void AdTableModel::setHeaderIcon(int section, const QIcon& icon)
{
    if (icon.isNull())
        m_headerIcons.remove(section);
    else
        m_headerIcons.insert(section, icon);
    emit headerDataChanged(Qt::Horizontal, section, section);
}
