#pragma once

#include "db/DbSettings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// The open ad database: the one connection, the version check, per-database
// settings, counting and deleting, new and compacted databases, and the
// district lookup. One object exists for the whole run (Db()).
// Errors of the engine are raised as KvError to the caller.
struct FillStatements;

class AdDatabase
{
public:
    AdDatabase();
    ~AdDatabase();
    AdDatabase(const AdDatabase&) = delete;
    AdDatabase& operator=(const AdDatabase&) = delete;

    // The open connection (invalid/closed when no database is open).
    QSqlDatabase connection() const;
    bool isOpen() const;
    // Whether the open database is on a server.
    bool isServer() const;
    // Full path of the open file (a server's address, without a password);
    // empty when none is open.
    QString filePath() const { return m_dbName; }
    bool compactNeeded() const { return m_compactNeeded; }
    void setCompactNeeded(bool needed) { m_compactNeeded = needed; }

    // Whether a successful open is stored as "Db"/"CurrentDb" (the window
    // does; the command-line tool does not). On by default.
    void setRemembersPath(bool on) { m_remembersPath = on; }
    // Whether a file that cannot be written is opened for reading only (the
    // window, to browse it) or refused (the tool's writing commands). On by
    // default.
    void setOpensReadOnly(bool on) { m_opensReadOnly = on; }
    // Whether the open database was opened for reading only.
    bool isReadOnly() const { return isOpen() && m_readOnly; }
    // Why a read-only database takes no changes (tooltips of the disabled
    // commands, the database panel).
    static QString readOnlyReason();

    // Opens dbPath (asks for a file when empty; dbPath receives the choice).
    // A server's address (db/ServerAddress.h) connects to the collection
    // there; dbPath receives it without a password. A refused connection,
    // like a file that cannot be opened, is a KvError naming the server.
    // The file is checked on a connection of its own first: one that is no ad
    // database (or is missing, or the user declines an old one) leaves the
    // database open now as it was.
    void connectToDb(QString& dbPath);
    void closeConnection();
    long long countTotalAds();
    // ids: comma-separated IDs.
    void deleteAds(const QString& ids);
    void deleteFilters(const QString& ids);
    // The settings stored in the open database.
    DbSettings settings() const;

    void createNewDb();
    void compactDb(bool reconnect);

    // The fill and the market pass (upkeep/) mark here that they run, so
    // that the window starts no other fill and no watch meanwhile, and read
    // here whether the user asked them to stop after the batch they are
    // writing (the batches written stay). For window events (Esc, the Stop
    // button).
    void stopFill() { m_stopFill = true; }
    bool fillRunning() const { return m_filling; }
    void setFillRunning(bool running) { m_filling = running; }
    bool fillStopAsked() const { return m_stopFill; }
    void clearFillStop() { m_stopFill = false; }

    // Work on a connection of its own to the open file (the market pass on
    // its thread): cancel is called when this connection closes, so it
    // writes nothing after. Empty for none; one at a time.
    void setSideWork(std::function<void()> cancel) { m_cancelSideWork = std::move(cancel); }
    bool sideWorkRunning() const { return static_cast<bool>(m_cancelSideWork); }

    // The fill's prepared statements, kept with the connection's own so
    // that they are finalized before it closes (an event handler run during
    // a fill may close it). Made anew on every open and close: a fill that
    // no longer finds its own here after the events knows the database was
    // closed or changed.
    FillStatements& fillStatements();
    bool keepsFillStatements(const FillStatements* statements) const;

    // The city district of a telephone number "(code)digits" from the
    // exchange tables of St Petersburg (812) and Moscow (095, 495, 499); ""
    // when it has none or the lookup fails. The tables are read for every
    // call, unless ranges is given: then the rows of each table and prefix
    // are read once into it and kept (for a fill, during which the tables
    // do not change).
    using DistrictRanges = QHash<QByteArray, QList<std::pair<QString, QString>>>;
    QString districtOfPhone(const QString& phone, DistrictRanges* ranges = nullptr);

    // Where file choosers start: the folder the user last chose a file in
    // (rememberDialogChoice), else the user's documents folder (the home
    // folder when there is none); never the program's data folder, where
    // the demo copy lives, nor its own folder (/usr/bin once installed).
    QString dialogFolder() const;

    // Why the last compactDb failed; empty when it succeeded.
    QString lastCompactError() const { return m_compactError; }

private:
    void connectToServer(QString& address);
    struct Statements;
    Statements& statements();
    void deleteRows(const QString& table, const QString& idList, bool alsoFilters);

    QString m_connectionName;
    QString m_dbName;
    bool m_compactNeeded = false;
    bool m_remembersPath = true;
    bool m_opensReadOnly = true;
    bool m_readOnly = false;
    QString m_compactError;
    bool m_stopFill = false;
    bool m_filling = false;
    std::function<void()> m_cancelSideWork;   // the market pass under way on its thread
    std::unique_ptr<Statements> m_statements; // prepared on connection(), dropped before it closes
};

// The program's one database object.
AdDatabase& Db();

// The file chooser filter of the program's databases.
QString databaseFileFilter();

// The user chose file in a file chooser: its folder is where the next one starts (per user).
void rememberDialogChoice(const QString& file);
