// Filling the derived columns of tblAd from the ad texts.
#include "db/AdDatabase.h"

#include "analysis/KvError.h"
#include "upkeep/RowAnalysis.h"
#include "db/AdDatabaseStatements.h"
#include "db/DbColorTable.h"
#include "db/DbFile.h"
#include "interaction/StatusLine.h"
#include "db/SqlHelpers.h"
#include "db/SqliteEngine.h"
#include "db/TableColumns.h"
#include "interaction/UserIo.h"
#include "market/Market.h"

#include <QHash>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>

namespace {

// Rows read, analysed and written together.
constexpr std::size_t kBatch = 2048;
// Batches written in one transaction when no window event can run between
// them (the command line): fewer commits, each waiting for the disk. Where
// events run, every batch is committed before them, so that an edit made
// meanwhile is the user's own and stays.
constexpr int kBatchesPerCommitWithoutEvents = 16;

QString textOf(const unsigned char* text, int bytes)
{
    if (!text)
        return QString();
    if (bytes == 0) {
        static const QString empty(reinterpret_cast<const QChar*>(u""), 0);
        return empty;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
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
        const unsigned char* text = sqlite3_column_text(st, i);
        return QVariant(textOf(text, sqlite3_column_bytes(st, i)));
    }
    }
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

AdDatabase::FillOutcome AdDatabase::UpdateAnalysisFields(const QString& sWhere, bool withMarket)
{
    UserIo& io = userIo();
    QSqlDatabase con = connection();
    if (!con.isOpen())
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    const QString path = m_dbName;
    sqlite3* handle = nativeHandle(con);
    auto failure = [&](int rc, bool reading) {
        return KvError(dbFailureText(path, rc, QString::fromUtf8(sqlite3_errmsg(handle)), reading), KvError::Kind::Database);
    };

    io.setBusy(true);
    m_stopFill = false;
    m_filling = true;
    struct Running
    {
        AdDatabase* db;
        UserIo& io;
        ~Running()
        {
            db->m_filling = false;
            io.setBusy(false);
        }
    } running{this, io};

    FillOutcome outcome;
    const QList<TableColumn> columns = tableColumns(con, QStringLiteral("tblAd"));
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
    // Each row is read into one that held a row of an earlier batch, so its
    // buffers are reused; a newspaper or city code the same as the row
    // before shares its string.
    // lastStored: the bytes last was decoded from (null for a NULL).
    auto readShared = [](sqlite3_stmt* q, int i, QString& last, QByteArray& lastStored) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
        const int bytes = sqlite3_column_bytes(q, i);
        const bool same = text ? !lastStored.isNull() && bytes == lastStored.size() &&
                                     memcmp(text, lastStored.constData(), static_cast<std::size_t>(bytes)) == 0
                               : last.isNull();
        if (!same) {
            last = textOf(reinterpret_cast<const unsigned char*>(text), bytes);
            lastStored = text ? QByteArray(text, bytes) : QByteArray();
        }
        return last;
    };
    QString lastNewspaper, lastCityCode;
    QByteArray lastNewspaperStored, lastCityCodeStored;
    auto readBatch = [&](qlonglong after, UpkeepBatch& into) {
        std::vector<UpkeepRow>& rows = into.rows;
        std::size_t n = 0;
        sqlite3_stmt* q = st.fillReader.get();
        sqlite3_bind_int64(q, 1, after);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
            if (n == rows.size())
                rows.emplace_back();
            UpkeepRow& row = rows[n++];
            row.id = sqlite3_column_int64(q, 0);
            // The text is decoded by the workers.
            if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, 1))) {
                const int bytes = sqlite3_column_bytes(q, 1);
                row.adUtf8.resize(bytes); // keeps its memory; not null, even when empty
                if (bytes > 0)
                    memcpy(row.adUtf8.data(), text, static_cast<std::size_t>(bytes));
            } else {
                row.adUtf8 = QByteArray();
            }
            row.newspaper = readShared(q, 2, lastNewspaper, lastNewspaperStored);
            row.priceIsNull = sqlite3_column_int(q, 3) != 0;
            row.phone1 = storedValue(q, 4);
            row.phone2 = storedValue(q, 5);
            row.cityCode = readShared(q, 6, lastCityCode, lastCityCodeStored);
        }
        rows.resize(n);
        sqlite3_reset(q);
        if (rc != SQLITE_DONE)
            throw failure(rc, true);
    };

    DbColorTable colors(con);
    colors.lookup(QString()); // read the table before the workers share it
    auto exec = [&](const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); };
    auto rollback = [&]() {
        if (!sqlite3_get_autocommit(handle))
            exec("ROLLBACK");
    };

    // One batch is analysed by the workers while the one before is written.
    const UpkeepPlan plan = makeUpkeepPlan(columns);
    std::unique_ptr<AnalysisBatch> current;
    // The data of the batch before the one analysed: the next is read into it.
    auto spare = std::make_shared<UpkeepBatch>();
    if (outcome.rows > 0) {
        auto first = std::make_shared<UpkeepBatch>();
        first->rows.reserve(kBatch);
        readBatch(0, *first);
        current = std::make_unique<AnalysisBatch>(std::move(first), plan, &colors);
    }
    long long counter = 0;
    long long lastPercent = -1;
    DistrictRanges ranges; // the exchange tables do not change during a fill
    QByteArray lastSignature;
    sqlite3_stmt* update = nullptr; // the statement of lastSignature
    const int batchesPerCommit = io.runsEvents() ? 1 : kBatchesPerCommitWithoutEvents;
    int uncommitted = 0; // batches written in the open transaction
    std::vector<QByteArray> rowDistricts;
    QHash<QString, QByteArray> districtUtf8; // few names, each encoded once
    while (current && !current->rows().empty()) {
        std::unique_ptr<AnalysisBatch> next;
        if (current->rows().size() == kBatch) {
            readBatch(current->rows().back().id, *spare);
            next = std::make_unique<AnalysisBatch>(std::move(spare), plan, &colors);
        }
        const std::vector<UpkeepRow>& rows = current->rows();
        std::vector<UpkeepResult>& results = current->results();

        int rc = SQLITE_OK;
        if (uncommitted == 0 && (rc = exec("BEGIN IMMEDIATE")) != SQLITE_OK)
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
                if (r.refused || r.values.empty())
                    continue;
                rowDistricts.clear();
                for (const QString& phone : std::as_const(r.lookupPhone)) {
                    const QString district = DistrictOfPhone(phone, &ranges);
                    auto known = districtUtf8.constFind(district);
                    if (known == districtUtf8.constEnd())
                        known = districtUtf8.insert(district, district.toUtf8());
                    rowDistricts.push_back(known.value());
                }
                if (!update || r.signature != lastSignature) {
                    auto it = st.updates.find(r.signature);
                    if (it == st.updates.end()) {
                        QString sql = QStringLiteral("UPDATE tblAd SET ");
                        for (qsizetype c = 0; c < r.signature.size() / 2; ++c) {
                            if (c > 0)
                                sql += QStringLiteral(", ");
                            const int column = signatureColumn(r.signature, c);
                            sql += sqlName(column < 0 ? QStringLiteral("PriceCurrency") : columns.at(column).name) +
                                   QStringLiteral("=?");
                        }
                        sql += QStringLiteral(" WHERE ID=?");
                        auto prepared = std::make_shared<NativeStatement>();
                        if (!prepared->prepare(handle, sql.toUtf8().constData()))
                            throw failure(sqlite3_errcode(handle), false);
                        it = st.updates.insert(r.signature, prepared);
                    }
                    update = it.value()->get();
                    lastSignature = r.signature;
                }
                // Every parameter is bound for every row; the texts stay in
                // place until the statement has run.
                sqlite3_stmt* q = update;
                int index = 1;
                for (const UpkeepValue& v : r.values) {
                    switch (v.type) {
                    case UpkeepValue::Type::Null:
                        sqlite3_bind_null(q, index);
                        break;
                    case UpkeepValue::Type::Integer:
                        sqlite3_bind_int64(q, index, v.integer);
                        break;
                    case UpkeepValue::Type::Real:
                        sqlite3_bind_double(q, index, v.real);
                        break;
                    case UpkeepValue::Type::Text:
                        sqlite3_bind_text(q, index, r.text.constData() + v.offset, static_cast<int>(v.size),
                                          SQLITE_STATIC);
                        break;
                    case UpkeepValue::Type::District: {
                        const QByteArray& district = rowDistricts.at(static_cast<std::size_t>(v.offset));
                        sqlite3_bind_text(q, index, district.constData(), static_cast<int>(district.size()),
                                          SQLITE_STATIC);
                        break;
                    }
                    }
                    ++index;
                }
                sqlite3_bind_int64(q, index, rows[k].id);
                rc = sqlite3_step(q);
                if (rc != SQLITE_DONE && !refusedForContent(rc)) {
                    const KvError error = failure(rc, false);
                    sqlite3_reset(q);
                    sqlite3_clear_bindings(q);
                    throw error;
                }
                sqlite3_reset(q);
                if (rc == SQLITE_DONE)
                    ++outcome.written;
                else
                    ++outcome.skipped;
            }
            const bool last = !next || next->rows().empty();
            if (++uncommitted >= batchesPerCommit || last) {
                rc = exec("COMMIT");
                if (rc != SQLITE_OK)
                    throw failure(rc, false);
                uncommitted = 0;
            }
        } catch (...) {
            rollback();
            throw;
        }

        // Window events run between batches, and only with no transaction
        // open: an edit made meanwhile is the user's own and stays.
        io.processEvents();
        // A handler run by those events closed or changed the database, or
        // asked to stop: nothing more is written.
        if (!isOpen() || m_statements.get() != &st || m_stopFill) {
            // Asked to stop: what is written is kept.
            if (uncommitted > 0 && isOpen() && m_statements.get() == &st) {
                rc = exec("COMMIT");
                if (rc != SQLITE_OK) {
                    const KvError error = failure(rc, false);
                    rollback();
                    throw error;
                }
            }
            outcome.stopped = true;
            break;
        }
        spare = current->data();
        current = std::move(next);
    }

    m_compactNeeded = true;
    if (!outcome.stopped && withMarket) {
        // The market columns depend on every ad, not on the rows filled:
        // worked out again over the whole table.
        io.setStatusText(QStringLiteral("Пересчитываем рыночные поля..."));
        con = QSqlDatabase(); // a handler run meanwhile may close it
        if (!RecomputeMarketColumns() || !isOpen() || m_statements.get() != &st)
            outcome.stopped = true;
    }
    if (outcome.stopped) {
        showStatus(QStringLiteral("Остановлено. Заполнено объявлений: ") + QString::number(counter) +
                       QStringLiteral(" из ") + QString::number(outcome.rows) + QLatin1Char('.'),
                   1);
        return outcome;
    }
    showStatus(QStringLiteral("Заполнили."), 1);
    if (outcome.skipped > 0)
        showStatus(QStringLiteral("База данных не приняла значения объявлений, они остались как были: ") +
                       QString::number(outcome.skipped),
                   1);
    return outcome;
}

bool AdDatabase::RecomputeMarketColumns()
{
    UserIo& io = userIo();
    const QString path = m_dbName;
    MarketOutcome market;
    {
        // No copy of the connection is kept while the events run: a handler
        // may close it.
        const QSqlDatabase con = connection();
        sqlite3* handle = con.isOpen() ? nativeHandle(con) : nullptr;
        // A transaction of this connection left open would hold the other
        // connection off: then the pass runs here.
        if (!io.turnsEventLoop() || !handle || !sqlite3_get_autocommit(handle) || m_marketPass) {
            if (!recomputeMarket(con, &market))
                throw KvError(dbFailureText(path, market.sqliteCode, market.engineText, market.reading),
                              KvError::Kind::Database);
            return true;
        }
    }
    MarketPass pass(path, kBusyTimeoutMs);
    m_marketPass = &pass;
    // Counts as a fill while it runs: the window starts no other fill and
    // no watch meanwhile.
    struct Clear
    {
        AdDatabase* db;
        bool filling;
        ~Clear()
        {
            db->m_marketPass = nullptr;
            db->m_filling = filling;
        }
    } clear{this, m_filling};
    m_filling = true;
    std::future<bool> done = std::async(std::launch::async, [&] { return pass.run(&market); });
    // The window's events run meanwhile; this connection holds no lock, so
    // the user's edits go through (waiting at most for the pass's short
    // write).
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        io.waitTurn();
    if (done.get())
        return true;
    if (market.cancelled)
        return false;
    throw KvError(dbFailureText(path, market.sqliteCode, market.engineText, market.reading), KvError::Kind::Database);
}
