#pragma once

#include <QString>
#include <QVariantList>

#include <memory>

class AdDatabase;
class Transaction;

// Where extracted ads are stored, a page at a time: the page's inserts go
// into one transaction, so a page is stored whole or not at all. Failures are
// thrown as KvError (KvError::Kind::Database) worded for the user, naming the file.
class AdStore
{
public:
    explicit AdStore(AdDatabase& db);
    ~AdStore();
    AdStore(const AdStore&) = delete;
    AdStore& operator=(const AdStore&) = delete;

    // Opens the page's transaction, taking the write lock at once.
    void beginPage();
    // Inserts one ad (sql with '?' for values, bound in order) inside the
    // page: true when the row is new, false when the database refused it for
    // its content (an ad met before: the unique index keeps the first).
    bool insertAd(const QString& sql, const QVariantList& values);
    // Commits the page; when that fails the page is rolled back and the
    // failure thrown.
    void endPage();
    // Rolls the page back; nothing when none is open. Never throws.
    void abortPage() noexcept;
    bool pageOpen() const { return m_page != nullptr; }
    // The database the ads go to.
    AdDatabase& database() const { return m_db; }

private:
    AdDatabase& m_db;
    std::unique_ptr<Transaction> m_page;
};
