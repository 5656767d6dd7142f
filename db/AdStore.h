#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

class AdDatabase;
class QSqlDatabase;
class Transaction;

// Where extracted ads are stored, a page at a time: the page's inserts go
// into one transaction, so a page is stored whole or not at all. Failures are
// thrown as KvError (KvError::Kind::Database) worded for the user, naming the file.
//
// An ad is stored whole, as prepared for storing (AdText::prepareAd), and the
// unique index on Ad refuses a text met before. Earlier versions stored the
// shortened text (AdText::shrinkAd) instead; such a row still stands for the
// ad it was made from: the first ad of this store's life whose shortened text
// it holds is refused as a repeat of it, and other ads that shorten to the
// same text are stored (an earlier version refused them as repeats).
class AdStore
{
public:
    // What became of an ad offered to the store.
    enum class Outcome {
        Stored,
        Repeat,  // met before: the unique index (or a shortened row) keeps the first
        TooLong, // longer than AdText::kMaxAdLength: no ad, not stored
    };
    // The row's other columns, by name, with their values.
    using Columns = QList<std::pair<QString, QVariant>>;

    explicit AdStore(AdDatabase& db);
    ~AdStore();
    AdStore(const AdStore&) = delete;
    AdStore& operator=(const AdStore&) = delete;

    // Opens the page's transaction, taking the write lock at once.
    void beginPage();
    // Inserts one ad inside the page: text is the whole prepared text.
    // Column names come from the code, never from a page.
    Outcome storeAd(const QString& text, const Columns& columns);
    // Commits the page; when that fails the page is rolled back and the
    // failure thrown.
    void endPage();
    // Rolls the page back; nothing when none is open. Never throws.
    void abortPage() noexcept;
    bool pageOpen() const { return m_page != nullptr; }
    // The database the ads go to.
    AdDatabase& database() const { return m_db; }

private:
    // The insert on a server: a repeat is left out by the unique index.
    Outcome storeOnServer(const QSqlDatabase& con, const QString& names, const QString& marks, const QString& text,
                          const Columns& columns);
    // Whether text is a repeat of a row stored shortened by an earlier version.
    bool repeatsShortenedRow(const QString& text);

    AdDatabase& m_db;
    std::unique_ptr<Transaction> m_page;
    // Rows below this ID were stored by earlier versions (read at each page).
    qint64 m_wholeFromId = 0;
    // The file the claims below belong to.
    QString m_claimsFile;
    // Shortened rows met so far: ID -> the whole text that row stands for.
    QHash<qint64, QString> m_claims;
};
