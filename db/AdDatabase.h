#pragma once

#include "db/DbSettings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <utility>

// The open ad database: the one connection, the version check, per-database
// settings, counting and deleting, new and compacted databases, and the
// upkeep of the derived columns. One object exists for the whole run (Db()).
// Errors of the engine are raised as KvError to the caller.
class MarketPass;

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
    // Full path of the open file; empty when none is open.
    QString filePath() const { return m_dbName; }
    bool compactNeeded() const { return m_compactNeeded; }
    void setCompactNeeded(bool needed) { m_compactNeeded = needed; }

    // Whether a successful open is stored as "Db"/"CurrentDb" (the window
    // does; the command-line tool does not). On by default.
    void setRemembersPath(bool on) { m_remembersPath = on; }

    // Opens dbPath (asks for a file when empty; dbPath receives the choice).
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

    // What a fill did: the rows it was to fill, those written, those the
    // database refused for their content (left as they were), and whether it
    // was stopped (StopFill, or the database closed) before the end.
    struct FillOutcome
    {
        long long rows = 0;
        long long written = 0;
        long long skipped = 0;
        bool stopped = false;
    };

    // condition: a condition on tblAd (empty for all rows). Both write in
    // transactions and raise a KvError naming the file and the cause when a
    // read or a write fails (a busy file after the busy timeout); they say
    // "Очистили." / "Заполнили." only for work that was done.
    void ClearAnalysisFields(const QString& condition);
    // withMarket: the market columns are worked out again over the whole
    // table after the rows (the caller that leaves them out runs
    // RecomputeMarketColumns itself once its work is done).
    FillOutcome UpdateAnalysisFields(const QString& condition, bool withMarket = true);
    // Asks a running fill to stop after the batch it is writing; the batches
    // written stay. For window events (Esc, the Stop button).
    void stopFill() { m_stopFill = true; }
    bool fillRunning() const { return m_filling; }

    // Works the market columns out again over the whole database. Where the
    // user's events run (UserIo::turnsEventLoop) it runs on a thread and a
    // connection of its own while the events run; a database closed or
    // opened meanwhile cancels it (nothing written) and then it returns
    // false. Raises a KvError worded like the fill's for a refused read or
    // write. FillRunning is true while it runs.
    bool RecomputeMarketColumns();

    // The city district of a telephone number "(code)digits" from the
    // exchange tables of St Petersburg (812) and Moscow (095, 495, 499); ""
    // when it has none or the lookup fails. The tables are read for every
    // call, unless ranges is given: then the rows of each table and prefix
    // are read once into it and kept (for a fill, during which the tables
    // do not change).
    using DistrictRanges = QHash<QByteArray, QList<std::pair<QString, QString>>>;
    QString DistrictOfPhone(const QString& phone, DistrictRanges* ranges = nullptr);

    // Where file choosers start: the open database's folder, else the user's
    // documents folder (the home folder when there is none); never the
    // program's own folder, which is /usr/bin once installed.
    QString dialogFolder() const;

    // Why the last compactDb failed; empty when it succeeded.
    QString lastCompactError() const { return m_compactError; }

private:
    struct Statements;
    Statements& statements();
    void deleteRows(const QString& table, const QString& idList, bool alsoFilters);

    QString m_connectionName;
    QString m_dbName;
    bool m_compactNeeded = false;
    bool m_remembersPath = true;
    QString m_compactError;
    bool m_stopFill = false;
    bool m_filling = false;
    MarketPass* m_marketPass = nullptr;       // the pass under way on its thread
    std::unique_ptr<Statements> m_statements; // prepared on connection(), dropped before it closes
};

// The program's one database object.
AdDatabase& Db();

// The file chooser filter of the program's databases.
QString databaseFileFilter();
