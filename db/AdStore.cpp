/*
 * Stores ads a page at a time in one transaction and tells for each whether it was new, a repeat
 * or too long. beginPage opens the transaction and works out which rows may hold shortened texts;
 * storeAd relies on that, so it comes after beginPage, and endPage or abortPage closes the page.
 * Repeats are told by the unique index, helped for shortened rows by the claims, which last from
 * page to page within one database file.
 */
#include "db/AdStore.h"

#include "analysis/AdText.h"
#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/DbSettings.h"
#include "db/SqlHelpers.h"
#include "db/SqliteEngine.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

#include <limits>

namespace {

[[noreturn]] void throwFailure(const AdDatabase& db, const QSqlQuery& q)
{
    throw KvError(dbFailureText(db.filePath(), q.lastError().nativeErrorCode().toInt(), q.lastError().databaseText()),
                  KvError::Kind::Database);
}

QSqlDatabase openConnection(const AdDatabase& db)
{
    QSqlDatabase con = db.connection();
    if (!con.isOpen())
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    return con;
}

} // namespace

AdStore::AdStore(AdDatabase& db) : m_db(db) {}

AdStore::~AdStore()
{
    abortPage();
}

void AdStore::beginPage()
{
    // A page left open is rolled back first, since SQLite does not nest transactions on one
    // connection.
    abortPage();
    const QSqlDatabase con = openConnection(m_db);
    auto page = std::make_unique<Transaction>(con);
    if (!page->active())
        throw KvError(dbFailureText(m_db.filePath(), page->errorCode(), page->errorText()), KvError::Kind::Database);
    m_page = std::move(page);
    // Claims are keyed by row ID, which means nothing in another file.
    if (m_claimsFile != m_db.filePath()) {
        m_claims.clear();
        m_claimsFile = m_db.filePath();
    }
    // A file of an earlier version that does not say where its whole texts
    // begin may hold shortened rows anywhere.
    if (declaresShortAds(con)) {
        bool known = false;
        const qint64 from = DbSettings(con).value(DbSettings::wholeAdsFromKey()).toLongLong(&known);
        // With 5001 in the settings, rows 1 to 5000 are searched for shortened texts; without a
        // readable number the bound is so high that it leaves no old row out.
        m_wholeFromId = known ? from : std::numeric_limits<qint64>::max();
    } else {
        m_wholeFromId = 1; // a file of this version holds whole texts only
    }
}

AdStore::Outcome AdStore::storeAd(const QString& text, const Columns& columns)
{
    const QSqlDatabase con = openConnection(m_db);
    if (text.size() > AdText::kMaxAdLength)
        return Outcome::TooLong;
    // Asked before the insert, because the index compares whole texts and would let the ad in
    // beside its shortened row.
    if (m_wholeFromId > 1 && repeatsShortenedRow(text))
        return Outcome::Repeat;
    QString names = QStringLiteral("Ad");
    QString marks = QStringLiteral("?");
    for (const auto& c : columns) {
        names += QStringLiteral(", ") + sqlName(c.first);
        marks += QStringLiteral(", ?");
    }
    if (m_db.isServer())
        return storeOnServer(con, names, marks, text, columns);
    QSqlQuery q(con);
    if (!q.prepare(QStringLiteral("INSERT INTO tblAd (") + names + QStringLiteral(") VALUES (") + marks +
                   QLatin1Char(')')))
        throwFailure(m_db, q);
    // Values are bound by position, so the text goes first and the columns follow in the order
    // their names were added.
    q.addBindValue(text);
    for (const auto& c : columns)
        q.addBindValue(c.second);
    if (q.exec())
        return Outcome::Stored;
    // SQLite undoes only the refused insert and keeps the transaction, so the page goes on with
    // the next ad.
    if (isConstraintRefusal(q.lastError().nativeErrorCode().toInt()))
        return Outcome::Repeat;
    throwFailure(m_db, q);
}

AdStore::Outcome AdStore::storeOnServer(const QSqlDatabase& con, const QString& names, const QString& marks,
                                        const QString& text, const Columns& columns)
{
    // A statement the server refuses ends the page's transaction there: the
    // repeat is told by the index without a refusal.
    Statement insert(con, QStringLiteral("INSERT INTO tblAd (") + names + QStringLiteral(") VALUES (") + marks +
                              QStringLiteral(") ON CONFLICT DO NOTHING RETURNING ID"));
    insert.bind(1, text);
    int position = 2;
    for (const auto& c : columns)
        insert.bind(position++, c.second);
    if (insert.step())
        return Outcome::Stored;
    // step() gives false both for a failure and for no returned row, so a failure is ruled out
    // before the ad counts as a repeat.
    if (insert.failed())
        throw KvError(dbFailureText(m_db.filePath(), insert.errorCode(), insert.errorText()), KvError::Kind::Database);
    return Outcome::Repeat;
}

// Say row 7 holds S, and ads A and B both shorten to S. A comes first, claims row 7 and is a
// repeat; B finds the claim is A's and goes on to the insert; A offered again matches its claim
// and is a repeat once more.
bool AdStore::repeatsShortenedRow(const QString& text)
{
    AdText shortened;
    shortened.setAd(text);
    const QString shrunk = shortened.shrinkAd();
    if (shrunk == text)
        return false; // the unique index tells
    const QSqlDatabase con = m_db.connection();
    const QVariant row = runForFirstValue(con, QStringLiteral("SELECT ID FROM tblAd WHERE Ad = ? AND ID < ? LIMIT 1"),
                                          {shrunk, m_wholeFromId});
    if (!row.isValid())
        return false;
    const qint64 id = row.toLongLong();
    const auto claim = m_claims.constFind(id);
    if (claim != m_claims.constEnd())
        return *claim == text;
    // An ad stored whole already is refused by the index and claims nothing.
    if (runForFirstValue(con, QStringLiteral("SELECT 1 FROM tblAd WHERE Ad = ?"), {text}).isValid())
        return false;
    m_claims.insert(id, text);
    return true;
}

void AdStore::endPage()
{
    if (!m_page || !m_db.isOpen()) {
        m_page.reset();
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    }
    // Moved to a local, so no page is open afterwards whether the commit succeeds or throws.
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
