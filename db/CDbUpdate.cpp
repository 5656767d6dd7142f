// Filling the derived columns of tblAd from the ad texts.
#include "db/CDb.h"

#include "analysis/KvError.h"
#include "db/AdUpkeep.h"
#include "db/CDbStatements.h"
#include "db/DbColorTable.h"
#include "db/DbFile.h"
#include "db/MMain.h"
#include "db/SqlFunctions.h"
#include "db/TableColumns.h"
#include "db/UserIo.h"

#include <QHash>

#include <sqlite3.h>

#include <cmath>
#include <memory>

namespace {

// Rows read, analysed and written together: one transaction each.
constexpr std::size_t kBatch = 2048;
// Telephone numbers whose district a fill remembers.
constexpr qsizetype kDistrictCache = 65536;

void bindValue(sqlite3_stmt* st, int index, const QVariant& v)
{
    if (v.isNull() || !v.isValid()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        sqlite3_bind_int64(st, index, v.typeId() == QMetaType::Bool ? (v.toBool() ? -1 : 0) : v.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(st, index, v.toDouble());
        return;
    default: {
        const QString text = v.toString();
        sqlite3_bind_text16(st, index, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    }
}

QVariant storedValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    default: {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
        return QVariant(QString(reinterpret_cast<const QChar*>(text), sqlite3_column_bytes16(st, i) / 2));
    }
    }
}

QString textValue(sqlite3_stmt* st, int i)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
    return text ? QString(reinterpret_cast<const QChar*>(text), sqlite3_column_bytes16(st, i) / 2) : QString();
}

// A refusal for the row's content, which the fill passes over (and counts);
// everything else stops it.
bool refusedForContent(int rc)
{
    const int code = rc & 0xFF;
    return code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH || code == SQLITE_TOOBIG || code == SQLITE_RANGE;
}

bool hasColumn(const QList<TableColumn>& columns, const char* name)
{
    for (const TableColumn& c : columns)
        if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

CDb::FillOutcome CDb::UpdateAnalysisFields(const QString& sWhere)
{
    UserIo& io = userIo();
    QSqlDatabase con = Con();
    if (!con.isOpen())
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Database);
    const QString path = m_dbName;
    sqlite3* handle = NativeHandle(con);
    auto failure = [&](int rc, bool reading) {
        return KvError(DbFailureText(path, rc, QString::fromUtf8(sqlite3_errmsg(handle)), reading), KvError::Database);
    };

    io.setBusy(true);
    m_stopFill = false;
    m_filling = true;
    struct Running
    {
        CDb* db;
        UserIo& io;
        ~Running()
        {
            db->m_filling = false;
            io.setBusy(false);
        }
    } running{this, io};

    FillOutcome outcome;
    const QList<TableColumn> columns = TableColumns(con, QStringLiteral("tblAd"));
    const QString where = sWhere.isEmpty() ? QStringLiteral("1") : QLatin1Char('(') + sWhere + QLatin1Char(')');
    {
        NativeStatement count;
        if (!count.prepare(handle, ("SELECT COUNT(*) FROM tblAd WHERE " + where).toUtf8().constData()))
            throw failure(sqlite3_errcode(handle), true);
        const int rc = sqlite3_step(count.get());
        if (rc != SQLITE_ROW)
            throw failure(rc, true);
        outcome.rows = sqlite3_column_int64(count.get(), 0);
    }

    // The rows are read batch by batch in ID order, so memory stays the same
    // whatever the size of the table.
    const QString select =
        QStringLiteral("SELECT ID, ") + (hasColumn(columns, "Ad") ? QStringLiteral("Ad, ") : QStringLiteral("'', ")) +
        (hasColumn(columns, "Newspaper") ? QStringLiteral("Newspaper, ") : QStringLiteral("'', ")) +
        (hasColumn(columns, "Price") ? QStringLiteral("Price IS NULL, ") : QStringLiteral("1, ")) +
        (hasColumn(columns, "Phone1") ? QStringLiteral("Phone1, ") : QStringLiteral("NULL, ")) +
        (hasColumn(columns, "Phone2") ? QStringLiteral("Phone2, ") : QStringLiteral("NULL, ")) +
        (hasColumn(columns, "CityCode") ? QStringLiteral("CityCode") : QStringLiteral("''")) +
        QStringLiteral(" FROM tblAd WHERE ") + where + QStringLiteral(" AND ID > ?1 ORDER BY ID LIMIT ") +
        QString::number(kBatch);
    // Kept with the connection's statements, which are finalized before it
    // closes (an event handler may close it between batches).
    Statements& st = statements();
    if (!st.fillReader.prepare(handle, select.toUtf8().constData()))
        throw failure(sqlite3_errcode(handle), true);
    auto readBatch = [&](qlonglong after) {
        std::vector<UpkeepRow> rows;
        rows.reserve(kBatch);
        sqlite3_stmt* q = st.fillReader.get();
        sqlite3_bind_int64(q, 1, after);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
            UpkeepRow row;
            row.id = sqlite3_column_int64(q, 0);
            row.ad = textValue(q, 1);
            row.newspaper = textValue(q, 2);
            row.priceIsNull = sqlite3_column_int(q, 3) != 0;
            row.phone1 = storedValue(q, 4);
            row.phone2 = storedValue(q, 5);
            row.cityCode = textValue(q, 6);
            rows.push_back(std::move(row));
        }
        sqlite3_reset(q);
        if (rc != SQLITE_DONE)
            throw failure(rc, true);
        return rows;
    };

    DbColorTable colors(con);
    colors.lookup(QString()); // read the table before the workers share it
    auto exec = [&](const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); };
    auto rollback = [&]() {
        if (!sqlite3_get_autocommit(handle))
            exec("ROLLBACK");
    };

    // One batch is analysed by the workers while the one before is written.
    std::unique_ptr<AnalysisBatch> current;
    if (outcome.rows > 0)
        current = std::make_unique<AnalysisBatch>(readBatch(0), columns, &colors);
    long long counter = 0;
    long long lastPercent = -1;
    QHash<QString, QString> districts; // the exchange tables do not change during a fill
    while (current && !current->rows().empty()) {
        std::unique_ptr<AnalysisBatch> next;
        if (current->rows().size() == kBatch)
            next = std::make_unique<AnalysisBatch>(readBatch(current->rows().back().id), columns, &colors);
        const std::vector<UpkeepRow>& rows = current->rows();
        std::vector<UpkeepResult>& results = current->results();

        int rc = exec("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK)
            throw failure(rc, false);
        try {
            for (std::size_t k = 0; k < results.size(); ++k, ++counter) {
                UpkeepResult& r = results[k];
                // Straight onto the line: no typing, pause or change of font.
                const double share = static_cast<double>(counter) * 100.0 / static_cast<double>(outcome.rows);
                const long long percent = static_cast<long long>(std::nearbyint(std::min(share, 100.0)));
                if (percent != lastPercent) {
                    io.setStatusText(QStringLiteral("Заполняем вычисляемые поля... (") + QString::number(percent) +
                                     QStringLiteral("%)"));
                    lastPercent = percent;
                }
                if (r.refused || r.columns.isEmpty())
                    continue;
                for (qsizetype d = 0; d < r.districtSlots.size(); ++d) {
                    // A number met before in this fill has the district found then.
                    const QString& phone = r.lookupPhone.at(d);
                    auto known = districts.constFind(phone);
                    if (known == districts.constEnd()) {
                        if (districts.size() >= kDistrictCache)
                            districts.clear();
                        known = districts.insert(phone, DistrictOfPhone(phone));
                    }
                    r.values[r.districtSlots.at(d)] = known.value();
                }
                auto it = st.updates.find(r.signature);
                if (it == st.updates.end()) {
                    QString sql = QStringLiteral("UPDATE tblAd SET ");
                    for (qsizetype c = 0; c < r.columns.size(); ++c) {
                        if (c > 0)
                            sql += QStringLiteral(", ");
                        sql += SqlName(r.columns.at(c)) + QStringLiteral("=?");
                    }
                    sql += QStringLiteral(" WHERE ID=?");
                    auto prepared = std::make_shared<NativeStatement>();
                    if (!prepared->prepare(handle, sql.toUtf8().constData()))
                        throw failure(sqlite3_errcode(handle), false);
                    it = st.updates.insert(r.signature, prepared);
                }
                sqlite3_stmt* q = it.value()->get();
                int index = 1;
                for (const QVariant& v : r.values)
                    bindValue(q, index++, v);
                sqlite3_bind_int64(q, index, rows[k].id);
                rc = sqlite3_step(q);
                if (rc != SQLITE_DONE && !refusedForContent(rc)) {
                    const KvError error = failure(rc, false);
                    sqlite3_reset(q);
                    sqlite3_clear_bindings(q);
                    throw error;
                }
                sqlite3_reset(q);
                sqlite3_clear_bindings(q);
                if (rc == SQLITE_DONE)
                    ++outcome.written;
                else
                    ++outcome.skipped;
            }
            rc = exec("COMMIT");
            if (rc != SQLITE_OK)
                throw failure(rc, false);
        } catch (...) {
            rollback();
            throw;
        }

        // Window events run between batches, with no transaction open: an
        // edit made meanwhile is the user's own and stays.
        io.processEvents();
        // A handler run by those events closed or changed the database, or
        // asked to stop: nothing more is written.
        if (!isOpen() || m_statements.get() != &st || m_stopFill) {
            outcome.stopped = true;
            break;
        }
        current = std::move(next);
    }

    m_compactNeeded = true;
    if (outcome.stopped) {
        ShowStatus(QStringLiteral("Остановлено. Заполнено объявлений: ") + QString::number(counter) +
                       QStringLiteral(" из ") + QString::number(outcome.rows) + QLatin1Char('.'),
                   1);
        return outcome;
    }
    ShowStatus(QStringLiteral("Заполнили."), 1);
    if (outcome.skipped > 0)
        ShowStatus(QStringLiteral("База данных не приняла значения объявлений, они остались как были: ") +
                       QString::number(outcome.skipped),
                   1);
    return outcome;
}
