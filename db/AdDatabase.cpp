/*
 * Holds the one open ad database and swaps it for another. connectToDb checks a candidate file on
 * a second connection whose name ends in "-probe" and hands a server address to connectToServer,
 * which works the same way; only when the candidate passes is the current database closed and the
 * new one opened under the main name. The methods find the connection through QtSql's registry by
 * that name, so no handle is kept as a member. Prepared statements belong to that connection and
 * have to be dropped before it closes. Deletions run as one transaction and raise KvError when the
 * engine refuses them.
 */
#include "db/AdDatabase.h"

#include "db/AdDatabaseStatements.h"
#include "db/Transaction.h"

#include "analysis/KvError.h"
#include "db/DbFile.h"
#include "db/DbSettings.h"
#include "interaction/StatusLine.h"
#include "db/SqlHelpers.h"
#include "db/ServerAddress.h"
#include "db/SqliteEngine.h"
#include "interaction/UserIo.h"
#include "db/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Compared as text; any other value, an empty one included, makes both ways of opening ask the
// user before they go on.
const QString kVersion = QStringLiteral("5");
QString readVersion(const QSqlDatabase& con)
{
    return DbSettings(con).version();
}

// Parses "1, 2,3" into numbers; throws for anything that is not a list of IDs.
QList<qlonglong> parseIds(const QString& idList)
{
    // Each part is trimmed and must convert whole: "1,2," splits into "1", "2" and "", and the
    // empty last part throws. Duplicates are kept, which does no harm in an IN list.
    QList<qlonglong> ids;
    const QStringList parts = idList.split(QLatin1Char(','));
    for (const QString& part : parts) {
        bool ok = false;
        const qlonglong id = part.trimmed().toLongLong(&ok);
        if (!ok)
            throw KvError(QStringLiteral("Неверный список ID: ") + idList, KvError::Kind::General);
        ids << id;
    }
    return ids;
}

} // namespace

// The object is made on the first call and lives until exit; its destructor closes nothing, so
// closeConnection has to run before that.
AdDatabase& Db()
{
    static AdDatabase db;
    return db;
}

// Nothing is opened here. The names of the side connections ("-probe", "-new", "-compact") are
// built from this one, so they cannot collide with it.
AdDatabase::AdDatabase() : m_connectionName(QStringLiteral("karvista")) {}

// The program closes the connection at shutdown (closeConnection); at exit
// QtSql's own registry may be gone already, so nothing is done here.
AdDatabase::~AdDatabase() = default;

QSqlDatabase AdDatabase::connection() const
{
    // With no such connection registered an invalid object is returned, on which isOpen() is
    // false, so callers can test the result without a check of their own.
    if (!QSqlDatabase::contains(m_connectionName))
        return QSqlDatabase();
    // The false keeps QtSql from opening a closed connection by itself; opening is left to
    // connectToDb and connectToServer.
    return QSqlDatabase::database(m_connectionName, false);
}

namespace {

const QString kDialogSection = QStringLiteral("Settings");
const QString kDialogKey = QStringLiteral("Folder");

// The program's own data folder and anything below it (hidden from the user).
bool insideDataFolder(const QString& folder)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString root = QDir::cleanPath(data);
    // The slash is part of the comparison so that a sibling does not match: with the root
    // /home/u/data, /home/u/data/x is inside and /home/u/data2 is not.
    return clean == root || clean.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString AdDatabase::dialogFolder() const
{
    // The stored folder is tested anew on each call, because it may have been removed since it was
    // remembered.
    QString chosen = UserSettings::instance().value(kDialogSection, kDialogKey);
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir() && !insideDataFolder(chosen))
        return chosen;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void rememberDialogChoice(const QString& file)
{
    // A cancelled chooser gives an empty name; the folder remembered before stays, as it does for
    // a choice inside the data folder.
    if (file.isEmpty())
        return;
    const QString folder = QFileInfo(file).absolutePath();
    if (!insideDataFolder(folder))
        UserSettings::instance().setValue(kDialogSection, kDialogKey, folder);
}

QString databaseFileFilter()
{
    return QStringLiteral("Базы данных Karvista (*.sqlite);;Все файлы (*)");
}

bool AdDatabase::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && connection().isOpen();
}

// A normal return does not prove that the new database is open: a missing file and a declined
// version both return quietly and leave the previous one in place. Callers that need to know must
// compare filePath(). A cancelled chooser throws DialogCancelled before anything has changed.
void AdDatabase::connectToDb(QString& dbPath)
{
    UserIo& io = userIo();
    if (dbPath.isEmpty()) {
        const QString chosen =
            io.openFileName(QStringLiteral("Открыть базу данных"), dialogFolder(), databaseFileFilter());
        if (chosen.isEmpty())
            throw KvError(QString(), KvError::Kind::DialogCancelled);
        dbPath = chosen;
    }

    // Tested before the path is treated as a file, since an address would only be reported as a
    // missing one.
    if (isServerAddress(dbPath)) {
        connectToServer(dbPath);
        return;
    }

    io.setBusy(true);
    showStatus(QStringLiteral("Открываем базу данных..."), 1);
    // The file is checked on a connection of its own: the database open now
    // stays open until the new one has passed every check.
    const QString probeName = m_connectionName + QStringLiteral("-probe");
    // Shared by the early ways out. It runs before the probe is opened as well as after it is
    // closed, so closeDbConnection has to accept a name that is not registered.
    auto giveUp = [&]() {
        closeDbConnection(probeName);
        showStatus(QStringLiteral("Готово"));
        io.setBusy(false);
    };
    // Always throws, and the code after each call relies on that. The busy state is ended first
    // because nothing after the throw would do it.
    auto refuse = [&](const QString& why) {
        giveUp();
        throw KvError(QStringLiteral("Не удалось открыть файл БД ") + dbPath + QStringLiteral(": ") + why,
                      KvError::Kind::Database);
    };

    const QFileInfo file(dbPath);
    if (!file.exists() || !file.isFile()) {
        io.notify(QStringLiteral("Не найден файл БД. Вам надо открыть файл БД вручную."));
        giveUp();
        return;
    }

    // Carries the result of the checks below: each later step runs only while it is empty. It is
    // turned into a refusal after the block, when con has gone out of scope and no longer refers
    // to the probe connection.
    QString why;
    if (!looksLikeSqliteFile(dbPath, &why))
        refuse(why);
    const QString readOnlyFile = QStringLiteral("файл доступен только для чтения");
    // A file on read-only media or without write permission is browsed, not
    // refused, where the caller allows it.
    bool readOnly = !file.isWritable();
    if (readOnly && !m_opensReadOnly)
        refuse(readOnlyFile);
    QString version;
    {
        QSqlDatabase con = openDbConnection(probeName, dbPath, &why, readOnly);
        if (con.isValid() && !readOnly && ::isReadOnly(con)) {
            // Writable by its permissions, but not for the engine (the superuser
            // on an immutable file or on read-only media): open it for reading.
            readOnly = true;
            // The handle is let go before the connection is removed, as QtSql cannot drop a
            // connection cleanly while an object still refers to it. The same name is then used
            // again for reading only.
            con = QSqlDatabase();
            closeDbConnection(probeName);
            if (!m_opensReadOnly)
                refuse(readOnlyFile);
            con = openDbConnection(probeName, dbPath, &why, true);
        }
        if (con.isValid()) {
            try {
                // The version is read only from a file that passed the check.
                if (quickCheckPasses(con, kQuickCheckBudgetMs, &why))
                    version = readVersion(con);
            } catch (const KvError& e) {
                why = e.description();
            }
            if (!readOnly) {
                // A current file that lacks the columns added since gets them now.
                QString added;
                // Only a file of the current version is altered; one of another version stays as
                // it is, even if the user then agrees to open it.
                if (why.isEmpty() && version == kVersion && !addMissingAdColumns(con, &added))
                    why = QStringLiteral("не удалось добавить новые столбцы: ") + added;
                // why is tested again because the step above may have just filled it.
                if (why.isEmpty() && version == kVersion)
                    markWholeAds(con);
            }
        }
    }
    if (!why.isEmpty())
        refuse(why);
    // Closed before the question, so the probe does not hold the file while the user decides.
    closeDbConnection(probeName);
    if (version != kVersion) {
        const bool anyway = io.ask(
            QStringLiteral("Данная база данных старой версии или вообще не является достоверной.") + QLatin1Char('\r') +
                QStringLiteral("Программа не будет работать корректно. Все равно попробовать открыть ее?"),
            false);
        if (!anyway) {
            giveUp();
            return;
        }
    }

    // The new file passed: the open one gives way to it.
    closeConnection();
    // The previous database is closed by now, so if the opening below fails none is open and the
    // panel has to be blank.
    io.setDatabasePanel(QString());
    // closeConnection returns early when nothing was open, yet statements() may have made its
    // object even then; it is dropped here so that the new connection gets a fresh one.
    m_statements.reset();
    {
        const QSqlDatabase con = openDbConnection(m_connectionName, dbPath, &why, readOnly);
        if (!con.isValid()) {
            closeDbConnection(m_connectionName);
            refuse(why);
        }
        // Filters and sort orders of a file that cannot be written live in
        // temporary tables of this connection until it closes.
        QString shadowed;
        if (readOnly && !shadowBrowsingTables(con, &shadowed)) {
            closeDbConnection(m_connectionName);
            refuse(shadowed);
        }
    }

    // Set only once the file is open. isReadOnly() also asks isOpen(), so an old value left after
    // closing has no effect.
    m_readOnly = readOnly;
    io.openGrid();

    // The absolute path does not depend on the working directory, which matters to compactDb, as
    // it reopens the file from this name.
    m_dbName = file.absoluteFilePath();
    dbPath = m_dbName;
    if (m_remembersPath)
        UserSettings::instance().set(UserSettings::Key::CurrentDb, m_dbName);
    io.setDatabasePanel(readOnly ? m_dbName + QStringLiteral(" (только для чтения)") : m_dbName);
    m_compactNeeded = false;
    if (io.mainWindowVisible())
        showStatus(QStringLiteral("Готово"));
    io.setBusy(false);
}

// Uses a probe and then the main connection, as connectToDb does for a file, but checks only the
// version. The address loses its password only on success; if the user declines, it comes back as
// it was given.
void AdDatabase::connectToServer(QString& address)
{
    UserIo& io = userIo();
    io.setBusy(true);
    const QString shown = withoutPassword(address);
    showStatus(QStringLiteral("Подключаемся к серверу ") + serverDisplayName(address) + QStringLiteral("..."), 1);
    const QString probeName = m_connectionName + QStringLiteral("-probe");
    auto refuse = [&](const QString& why) {
        closeDbConnection(probeName);
        showStatus(QStringLiteral("Готово"));
        io.setBusy(false);
        throw KvError(why, KvError::Kind::Database);
    };
    // The password, when the server asks for one ~/.pgpass does not give,
    // is asked once and kept for this connection only.
    QString password;
    QString why;
    bool needsPassword = false;
    QString version;
    // Two attempts at most: the first with an empty password, the second with the one the user
    // typed. The loop has no condition of its own and ends by break or by the throw in refuse. An
    // empty answer is refused with the reason of the first attempt.
    for (int attempt = 0;; ++attempt) {
        const QSqlDatabase probe = openServerConnection(probeName, address, password, &why, &needsPassword);
        if (probe.isValid())
            break;
        if (!needsPassword || attempt > 0)
            refuse(why);
        password = io.askPassword(QStringLiteral("Пароль для ") + serverDisplayName(address) + QLatin1Char(':'));
        if (password.isEmpty())
            refuse(why);
    }
    {
        // Fetched again by name, as the handle of the loop is gone. The block ends its life before
        // the probe connection is closed.
        const QSqlDatabase probe = QSqlDatabase::database(probeName, false);
        try {
            version = readVersion(probe);
        } catch (const KvError& e) {
            refuse(QStringLiteral("Не удалось прочитать БД на сервере ") + serverDisplayName(address) +
                   QStringLiteral(": ") + e.description());
        }
    }
    closeDbConnection(probeName);
    if (version != kVersion) {
        const bool anyway = io.ask(
            QStringLiteral("База данных на сервере ") + serverDisplayName(address) +
                QStringLiteral(" старой версии или не является базой Karvista (создайте её командой karvista-cli "
                               "new-db --to АДРЕС).") +
                QLatin1Char('\r') + QStringLiteral("Все равно попробовать открыть ее?"),
            false);
        if (!anyway) {
            showStatus(QStringLiteral("Готово"));
            io.setBusy(false);
            return;
        }
    }

    closeConnection();
    io.setDatabasePanel(QString());
    m_statements.reset();
    // Logs in a second time with the address as given and the password the probe got in with. The
    // previous database is already closed, so a failure here leaves none open.
    if (!openServerConnection(m_connectionName, address, password, &why).isValid())
        refuse(why);
    m_readOnly = false;
    io.openGrid();
    // From here on only the form without the password is kept, shown and stored in the settings.
    m_dbName = shown;
    address = shown;
    if (m_remembersPath)
        UserSettings::instance().set(UserSettings::Key::CurrentDb, m_dbName);
    io.setDatabasePanel(QStringLiteral("Сервер: ") + serverDisplayName(shown));
    m_compactNeeded = false;
    if (io.mainWindowVisible())
        showStatus(QStringLiteral("Готово"));
    io.setBusy(false);
}

bool AdDatabase::isServer() const
{
    // QPSQL is Qt's driver for PostgreSQL; a closed connection counts as no server.
    return isOpen() && connection().driverName() == QLatin1String("QPSQL");
}

QString AdDatabase::readOnlyReason()
{
    return QStringLiteral("База данных открыта только для чтения: файл доступен только для чтения");
}

// The order matters: side work is cancelled, the grid lets go of its data, the statements are
// finalized, and only then does the connection close, because SQLite does not close a connection
// that still has live statements. With nothing open only the side work is cancelled, so a second
// call does no harm.
void AdDatabase::closeConnection()
{
    // A market pass under way on its thread writes nothing after this.
    if (m_cancelSideWork)
        m_cancelSideWork();
    if (!isOpen())
        return;
    try {
        userIo().closeGrid();
    } catch (...) {
        // Closing goes on whatever the grid reports.
    }
    m_statements.reset();
    closeDbConnection(m_connectionName);
    m_dbName.clear();
}

long long AdDatabase::countTotalAds()
{
    return runForFirstValue(connection(), QStringLiteral("SELECT COUNT(1) FROM tblAd")).toLongLong();
}

// A blank idList means the whole table, not nothing. alsoFilters counts only in that case;
// deleting chosen rows leaves the filters alone. The table name goes into the SQL as it stands, so
// it must be a fixed name and not user input.
void AdDatabase::deleteRows(const QString& table, const QString& idList, bool alsoFilters)
{
    UserIo& io = userIo();
    io.setBusy(true);
    showStatus(QStringLiteral("Удаление..."), 1);
    QSqlDatabase con = connection();
    if (!con.isOpen()) {
        io.setBusy(false);
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    }
    const QList<qlonglong> ids = idList.trimmed().isEmpty() ? QList<qlonglong>() : parseIds(idList);
    // A statement the file refuses is said with its cause, read before the
    // rollback clears it.
    auto run = [&](const QString& sql, const QVariantList& binds = {}) {
        try {
            runForFirstValue(con, sql, binds);
        } catch (const KvError& e) {
            throw KvError(dbFailureText(filePath(), lastErrorCode(con), e.description()), KvError::Kind::Database);
        }
    };
    try {
        Transaction transaction(con);
        // Transaction reports a failed start through active(), so it has to be asked before the
        // first statement.
        if (!transaction.active())
            throw KvError(dbFailureText(filePath(), transaction.errorCode(), transaction.errorText()),
                          KvError::Kind::Database);
        if (ids.isEmpty()) {
            run(QStringLiteral("DELETE FROM ") + table);
            if (alsoFilters)
                run(QStringLiteral("DELETE FROM tblAdFilters"));
        } else {
            // Limits the bound values per statement, as SQLite caps their number. 1200 IDs go in
            // three statements of 500, 500 and 200, all in the one transaction, so a failure in
            // the last one undoes the others too.
            constexpr qsizetype chunk = 500;
            for (qsizetype i = 0; i < ids.size(); i += chunk) {
                const qsizetype n = std::min(chunk, ids.size() - i);
                QStringList marks;
                QVariantList binds;
                for (qsizetype k = 0; k < n; ++k) {
                    marks << QStringLiteral("?");
                    binds << ids.at(i + k);
                }
                run(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ID IN (") +
                        marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                    binds);
            }
        }
        if (!transaction.commit())
            throw KvError(dbFailureText(filePath(), transaction.errorCode(), transaction.errorText()),
                          KvError::Kind::Database);
    } catch (...) {
        // The transaction object was destroyed on leaving the try block, so the rollback is over
        // by the time this runs.
        io.setBusy(false);
        throw;
    }
    io.setBusy(false);
    showStatus(QStringLiteral("Готово"));
}

// A blank list removes all ads and the stored filters with them.
void AdDatabase::deleteAds(const QString& ids)
{
    deleteRows(QStringLiteral("tblAd"), ids, true);
}

void AdDatabase::deleteFilters(const QString& ids)
{
    deleteRows(QStringLiteral("tblAdFilters"), ids, false);
}

// Built on the connection of the moment, so ask for it again after another database has been
// opened.
DbSettings AdDatabase::settings() const
{
    return DbSettings(connection());
}
