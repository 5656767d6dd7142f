// Filling the derived columns of tblAd from the ad texts.
#include "db/CDb.h"

#include "db/AdUpkeep.h"
#include "db/CDbStatements.h"
#include "db/DbColorTable.h"
#include "db/MMain.h"
#include "db/TableColumns.h"
#include "db/UserIo.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <thread>

namespace {

// Rows analysed ahead of the writing, and rows per transaction.
constexpr std::size_t kBatch = 2048;

int analysisThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, 8u));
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
    const std::size_t total = rows.size();
    const int threads = analysisThreads();
    for (std::size_t start = 0; start < total; start += kBatch) {
        const std::size_t end = std::min(total, start + kBatch);
        const std::vector<UpkeepRow> batch(rows.begin() + static_cast<std::ptrdiff_t>(start),
                                           rows.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<UpkeepResult> results = AnalyseRows(batch, columns, &colors, threads);
        const bool inTransaction = con.transaction();
        for (std::size_t k = 0; k < results.size(); ++k) {
            UpkeepResult& r = results[k];
            const std::size_t counter = start + k;
            if (!r.refused && !r.columns.isEmpty()) {
                for (qsizetype d = 0; d < r.districtSlots.size(); ++d)
                    r.values[r.districtSlots.at(d)] = DistrictOfPhone(r.lookupPhone.at(d));
                QString sql = QStringLiteral("UPDATE tblAd SET ");
                for (qsizetype c = 0; c < r.columns.size(); ++c) {
                    if (c > 0)
                        sql += QStringLiteral(", ");
                    sql += SqlName(r.columns.at(c)) + QStringLiteral("=?");
                }
                sql += QStringLiteral(" WHERE ID=?");
                auto it = st.updates.find(sql);
                if (it == st.updates.end()) {
                    QSqlQuery q(con);
                    q.prepare(sql);
                    it = st.updates.insert(sql, q);
                }
                QSqlQuery& q = it.value();
                for (const QVariant& v : r.values)
                    q.addBindValue(v);
                q.addBindValue(batch[k].id);
                q.exec(); // a refused statement leaves the row as it was
            }
            // Straight onto the line: no typing, pause or change of font.
            const double share = static_cast<double>(counter) * 100.0 / static_cast<double>(total);
            io.setStatusText(QStringLiteral("Заполняем вычисляемые поля... (") +
                             QString::number(static_cast<long long>(std::nearbyint(share))) + QStringLiteral("%)"));
            io.processEvents();
        }
        if (inTransaction && !con.commit())
            con.rollback();
    }
    done();
}
