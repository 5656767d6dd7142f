#include "upkeep/AdFill.h"

#include "db/ServerAddress.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/AdDatabaseStatements.h"
#include "db/DbColorTable.h"
#include "db/DbFile.h"
#include "interaction/StatusLine.h"
#include "db/SqlHelpers.h"
#include "db/SqliteEngine.h"
#include "db/TableColumns.h"
#include "interaction/UserIo.h"
#include "upkeep/FillReader.h"
#include "upkeep/FillWriter.h"
#include "upkeep/MarketPass.h"
#include "upkeep/MarketStore.h"
#include "upkeep/RowAnalysis.h"
#include "upkeep/ServerFill.h"
#include "db/DbEngine.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <sqlite3.h>

#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <memory>
#include <optional>

namespace {

// Batches written in one transaction when no window event can run between
// them (the command line): fewer commits, each waiting for the disk. Where
// events run, every batch is committed before them, so that an edit made
// meanwhile is the user's own and stays.
constexpr int kBatchesPerCommitWithoutEvents = 16;

// The share of the rows done on the status line, once for each percent.
class FillProgress
{
public:
    FillProgress(UserIo& io, long long rows) : m_io(io), m_rows(rows) {}

    // Before each row.
    void operator()()
    {
        // Straight onto the line: no typing, pause or change of font.
        const double share = static_cast<double>(m_done) * 100.0 / static_cast<double>(m_rows);
        const long long percent = static_cast<long long>(std::nearbyint(std::min(share, 100.0)));
        if (percent != m_lastPercent) {
            m_io.setProgress(QStringLiteral("Заполняем вычисляемые поля..."), std::min(share, 100.0) / 100.0);
            m_lastPercent = percent;
        }
        ++m_done;
    }
    long long done() const { return m_done; }

private:
    UserIo& m_io;
    const long long m_rows;
    long long m_done = 0;
    long long m_lastPercent = -1;
};

// Reads, analyses and writes the batches: one batch is analysed by the
// workers while the one before is written. False when the events run
// between batches stopped the fill.
template <typename Reader, typename Writer>
bool fillBatches(AdDatabase& db, const FillStatements* statements, Reader& reader, Writer& writer,
                 const UpkeepPlan& plan, const ColorTable* colors, FillProgress& progress)
{
    std::unique_ptr<AnalysisBatch> current;
    // The data of the batch before the one analysed: the next is read into it.
    auto spare = std::make_shared<UpkeepBatch>();
    if (reader.rows() > 0) {
        auto first = std::make_shared<UpkeepBatch>();
        first->rows.reserve(FillReader::kBatch);
        reader.read(0, *first);
        current = std::make_unique<AnalysisBatch>(std::move(first), plan, colors);
    }
    while (current && !current->rows().empty()) {
        std::unique_ptr<AnalysisBatch> next;
        if (current->rows().size() == FillReader::kBatch) {
            reader.read(current->rows().back().id, *spare);
            next = std::make_unique<AnalysisBatch>(std::move(spare), plan, colors);
        }
        const std::vector<UpkeepRow>& rows = current->rows();
        std::vector<UpkeepResult>& results = current->results();
        writer.write(rows, results, !next || next->rows().empty(), progress);

        // Window events run between batches, and only with no transaction
        // open: an edit made meanwhile is the user's own and stays.
        userIo().processEvents();
        // A handler run by those events closed or changed the database, or
        // asked to stop: nothing more is written, what is written is kept.
        const bool same = db.isOpen() && db.keepsFillStatements(statements);
        if (!same || db.fillStopAsked()) {
            if (same)
                writer.commitOpen();
            return false;
        }
        spare = current->data();
        current = std::move(next);
    }
    return true;
}

void reportFill(const FillOutcome& outcome, long long done)
{
    if (outcome.stopped) {
        showStatus(QStringLiteral("Остановлено. Заполнено объявлений: ") + QString::number(done) +
                       QStringLiteral(" из ") + QString::number(outcome.rows) + QLatin1Char('.'),
                   1);
        return;
    }
    showStatus(QStringLiteral("Заполнили."), 1);
    if (outcome.skipped > 0)
        showStatus(QStringLiteral("База данных не приняла значения объявлений, они остались как были: ") +
                       QString::number(outcome.skipped),
                   1);
}

} // namespace

FillOutcome AdFill::run(const QString& where, bool withMarket)
{
    UserIo& io = userIo();
    QSqlDatabase con = m_db.connection();
    if (!con.isOpen())
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    io.setBusy(true);
    m_db.clearFillStop();
    m_db.setFillRunning(true);
    struct Running
    {
        AdDatabase& db;
        UserIo& io;
        ~Running()
        {
            db.setFillRunning(false);
            io.setBusy(false);
        }
    } running{m_db, io};

    FillOutcome outcome;
    const QList<TableColumn> columns = tableColumns(con, QStringLiteral("tblAd"));
    // Kept with the connection's statements, which are finalized before it
    // closes (an event handler may close it between batches).
    FillStatements& statements = m_db.fillStatements();
    const int batchesPerCommit = io.runsEvents() ? 1 : kBatchesPerCommitWithoutEvents;
    DbColorTable colors(con);
    std::optional<FillProgress> progress;
    if (m_db.isServer()) {
        // Read and written through the server's engine, a batch at a time.
        const std::unique_ptr<Engine> engine = engineOf(con);
        if (!engine)
            throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
        ServerFillReader reader(m_db, *engine, columns,
                                where.isEmpty() ? QStringLiteral("TRUE") : QLatin1Char('(') + where + QLatin1Char(')'));
        outcome.rows = reader.rows();
        colors.lookup(QString()); // read the table before the workers share it
        ServerFillWriter writer(m_db, *engine, columns, batchesPerCommit);
        progress.emplace(io, outcome.rows);
        outcome.stopped = !fillBatches(m_db, &statements, reader, writer, makeUpkeepPlan(columns), &colors, *progress);
        outcome.written = writer.counts().written;
        outcome.skipped = writer.counts().skipped;
    } else {
        FillReader reader(m_db, statements, columns,
                          where.isEmpty() ? QStringLiteral("1") : QLatin1Char('(') + where + QLatin1Char(')'));
        outcome.rows = reader.rows();
        colors.lookup(QString()); // read the table before the workers share it
        FillWriter writer(m_db, statements, columns, batchesPerCommit);
        progress.emplace(io, outcome.rows);
        outcome.stopped = !fillBatches(m_db, &statements, reader, writer, makeUpkeepPlan(columns), &colors, *progress);
        outcome.written = writer.counts().written;
        outcome.skipped = writer.counts().skipped;
    }

    m_db.setCompactNeeded(true);
    if (!outcome.stopped && withMarket) {
        // The market columns depend on every ad, not on the rows filled:
        // worked out again over the whole table.
        io.setStatusText(QStringLiteral("Пересчитываем рыночные поля..."));
        con = QSqlDatabase(); // a handler run meanwhile may close it
#ifdef __GLIBC__
        // The fill's batches and the workers' heaps are freed: give their
        // pages back before the pass holds every ad.
        malloc_trim(0);
#endif
        if (!MarketPass(m_db).run() || !m_db.isOpen() || !m_db.keepsFillStatements(&statements))
            outcome.stopped = true;
    }
    reportFill(outcome, progress->done());
    return outcome;
}

void AdFill::clear(const QString& where)
{
    UserIo& io = userIo();
    QSqlDatabase con = m_db.connection();
    if (!con.isOpen())
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    io.setBusy(true);
    showStatus(QStringLiteral("Очишаем вычисляемые поля..."), 1);
    QStringList sets;
    for (const TableColumn& c : tableColumns(con, QStringLiteral("tblAd"))) {
        // The market columns are derived too: emptied with the rest, worked
        // out again by the next fill.
        const bool market = marketColumnNames().contains(c.name, Qt::CaseInsensitive);
        if ((isNeverTouchedColumn(c.name) && !market) || c.name == QLatin1String("Price") ||
            c.name == QLatin1String("PriceCurrency"))
            continue;
        const char* value = c.kind == TableColumn::Kind::YesNo  ? "0"
                            : c.kind == TableColumn::Kind::Text ? "''"
                                                                : "NULL";
        sets << sqlName(c.name) + QLatin1Char('=') + QLatin1String(value);
    }
    const QString whereClause = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
    const QString andWhere = where.isEmpty() ? QString() : QStringLiteral(" AND (") + where + QLatin1Char(')');
    const QString emptied = QStringLiteral("UPDATE tblAd SET ") + sets.join(QStringLiteral(", ")) + whereClause;
    const QString prices =
        QStringLiteral("UPDATE tblAd SET Price=NULL, PriceCurrency='' WHERE Newspaper<>'Шанс'") + andWhere;
    if (m_db.isServer()) {
        // The same two statements in one transaction of the server's.
        const std::unique_ptr<Engine> engine = engineOf(con);
        Transaction transaction(*engine);
        bool ok =
            transaction.active() && (sets.isEmpty() || engine->exec(emptied.toUtf8())) && engine->exec(prices.toUtf8());
        const int code = transaction.active() ? engine->errorCode() : transaction.errorCode();
        const QString text = transaction.active() ? engine->errorText() : transaction.errorText();
        if (ok && !transaction.commit()) {
            io.setBusy(false);
            throw KvError(dbFailureText(m_db.filePath(), transaction.errorCode(), transaction.errorText(), false),
                          KvError::Kind::Database);
        }
        if (!ok) {
            transaction.rollback();
            io.setBusy(false);
            throw KvError(dbFailureText(m_db.filePath(), code, text, false), KvError::Kind::Database);
        }
        m_db.setCompactNeeded(true);
        showStatus(QStringLiteral("Очистили."), 1);
        io.setBusy(false);
        return;
    }
    // Both statements or neither: a kill or a refusal leaves no row half cleared.
    QByteArray script = "BEGIN IMMEDIATE;\n";
    if (!sets.isEmpty())
        script +=
            (QStringLiteral("UPDATE tblAd SET ") + sets.join(QStringLiteral(", ")) + whereClause).toUtf8() + ";\n";
    script +=
        (QStringLiteral("UPDATE tblAd SET Price=NULL, PriceCurrency='' WHERE Newspaper<>'Шанс'") + andWhere).toUtf8() +
        ";\nCOMMIT;\n";
    sqlite3* handle = nativeHandle(con);
    const int rc = sqlite3_exec(handle, script.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString why =
            dbFailureText(m_db.filePath(), sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)));
        if (!sqlite3_get_autocommit(handle))
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        io.setBusy(false);
        throw KvError(why, KvError::Kind::Database);
    }
    m_db.setCompactNeeded(true);
    showStatus(QStringLiteral("Очистили."), 1);
    io.setBusy(false);
}
