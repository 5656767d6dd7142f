#include "db/AdStore.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/SqliteEngine.h"
#include "db/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

AdStore::AdStore(AdDatabase& db) : m_db(db) {}

AdStore::~AdStore()
{
    abortPage();
}

void AdStore::beginPage()
{
    abortPage();
    const QSqlDatabase con = m_db.connection();
    if (!con.isOpen())
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    auto page = std::make_unique<Transaction>(con);
    if (!page->active())
        throw KvError(dbFailureText(m_db.filePath(), page->errorCode(), page->errorText()), KvError::Kind::Database);
    m_page = std::move(page);
}

bool AdStore::insertAd(const QString& sql, const QVariantList& values)
{
    const QSqlDatabase con = m_db.connection();
    if (!con.isOpen())
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    QSqlQuery q(con);
    if (!q.prepare(sql))
        throw KvError(
            dbFailureText(m_db.filePath(), q.lastError().nativeErrorCode().toInt(), q.lastError().databaseText()),
            KvError::Kind::Database);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    const int code = q.lastError().nativeErrorCode().toInt();
    if (isConstraintRefusal(code))
        return false;
    throw KvError(dbFailureText(m_db.filePath(), code, q.lastError().databaseText()), KvError::Kind::Database);
}

void AdStore::endPage()
{
    if (!m_page || !m_db.isOpen()) {
        m_page.reset();
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    }
    const std::unique_ptr<Transaction> page = std::move(m_page);
    if (!page->commit())
        throw KvError(dbFailureText(m_db.filePath(), page->errorCode(), page->errorText()), KvError::Kind::Database);
}

void AdStore::abortPage() noexcept
{
    // A rollback that fails leaves nothing to do: the engine ends the
    // transaction itself when the connection goes.
    ignoringErrors([&] { m_page.reset(); });
}
