// Filling the derived columns of tblAd from the ad texts.
#include "db/CDb.h"

#include "db/AdUpkeep.h"
#include "db/CDbStatements.h"
#include "db/DbColorTable.h"
#include "db/MMain.h"
#include "db/SqlFunctions.h"
#include "db/TableColumns.h"
#include "db/UserIo.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <cmath>
#include <future>
#include <thread>

namespace {

// Rows analysed ahead of the writing, and rows per transaction.
constexpr std::size_t kBatch = 2048;

int analysisThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, 16u));
}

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

} // namespace

void CDb::UpdateAnalysisFields(const QString& sWhere)
{
    UserIo& io = userIo();
    io.setBusy(true);
    auto done = [&]() {
        m_compactNeeded = true;
        ShowStatus(QStringLiteral("Заполнили."), 1);
        io.setBusy(false);
    };
    QSqlDatabase con = Con();
    const QList<TableColumn> columns = TableColumns(con, QStringLiteral("tblAd"));

    std::vector<UpkeepRow> rows;
    {
        QSqlQuery q(con);
        q.setForwardOnly(true);
        const QString sql = QStringLiteral("SELECT * FROM tblAd") +
                            (sWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + sWhere) +
                            QStringLiteral(" ORDER BY ID");
        if (!con.isOpen() || !q.exec(sql)) {
            done();
            return;
        }
        const QSqlRecord rec = q.record();
        const int iId = rec.indexOf(QStringLiteral("ID")), iAd = rec.indexOf(QStringLiteral("Ad")),
                  iNews = rec.indexOf(QStringLiteral("Newspaper")), iPrice = rec.indexOf(QStringLiteral("Price")),
                  iPhone1 = rec.indexOf(QStringLiteral("Phone1")), iPhone2 = rec.indexOf(QStringLiteral("Phone2"));
        while (q.next()) {
            UpkeepRow row;
            row.id = q.value(iId).toLongLong();
            row.ad = q.value(iAd).toString();
            row.newspaper = q.value(iNews).toString();
            row.priceIsNull = iPrice < 0 || q.value(iPrice).isNull();
            if (iPhone1 >= 0)
                row.phone1 = q.value(iPhone1);
            if (iPhone2 >= 0)
                row.phone2 = q.value(iPhone2);
            rows.push_back(std::move(row));
        }
    }

    DbColorTable colors(con);
    colors.lookup(QString()); // read the table before the threads share it
    Statements& st = statements();
    sqlite3* handle = NativeHandle(con);
    const std::size_t total = rows.size();
    const int threads = analysisThreads();
    // The next batch is analysed while this one is written; the rows, the
    // values and the messages are those of the one-by-one loop.
    auto analyse = [&](std::size_t start) {
        const std::size_t end = std::min(total, start + kBatch);
        const std::vector<UpkeepRow> batch(rows.begin() + static_cast<std::ptrdiff_t>(start),
                                           rows.begin() + static_cast<std::ptrdiff_t>(end));
        return AnalyseRows(batch, columns, &colors, threads);
    };
    std::future<std::vector<UpkeepResult>> next;
    if (total > 0)
        next = std::async(std::launch::async, analyse, std::size_t(0));
    for (std::size_t start = 0; start < total; start += kBatch) {
        std::vector<UpkeepResult> results = next.get();
        if (start + kBatch < total)
            next = std::async(std::launch::async, analyse, start + kBatch);
        const bool inTransaction = con.transaction();
        for (std::size_t k = 0; k < results.size(); ++k) {
            UpkeepResult& r = results[k];
            const std::size_t counter = start + k;
            if (!r.refused && !r.columns.isEmpty()) {
                for (qsizetype d = 0; d < r.districtSlots.size(); ++d)
                    r.values[r.districtSlots.at(d)] = DistrictOfPhone(r.lookupPhone.at(d));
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
                    prepared->prepare(handle, sql.toUtf8().constData());
                    it = st.updates.insert(r.signature, prepared);
                }
                if (sqlite3_stmt* q = it.value()->get()) {
                    int index = 1;
                    for (const QVariant& v : r.values)
                        bindValue(q, index++, v);
                    sqlite3_bind_int64(q, index, rows[counter].id);
                    sqlite3_step(q); // a refused statement leaves the row as it was
                    sqlite3_reset(q);
                    sqlite3_clear_bindings(q);
                }
            }
            // Straight onto the line: no typing, pause or change of font.
            const double share = static_cast<double>(counter) * 100.0 / static_cast<double>(total);
            io.setStatusText(QStringLiteral("Заполняем вычисляемые поля... (") +
                             QString::number(static_cast<long long>(std::nearbyint(share))) + QStringLiteral("%)"));
            io.processEvents();
            // A handler run by those events closed or changed the database:
            // nothing more is written to it.
            if (!isOpen() || m_statements.get() != &st) {
                if (next.valid())
                    next.wait();
                done();
                return;
            }
        }
        if (inTransaction && !con.commit())
            con.rollback();
    }
    done();
}
