/*
 * Keeps the program's one named SQLite connection: opens a file after a row of checks, closes it,
 * and runs deletions and setting reads and writes on it through GetScalar. ConnectToDb closes the
 * former database before it looks at the new file and records the name only once the new one is
 * accepted, so after a refusal none is open. Closing goes from the users of the connection
 * inwards: side work, grid, prepared statements, then the connection itself.
 */
#include "db/CDb.h"

#include "db/CDbStatements.h"

#include "analysis/KvError.h"
#include "db/DbFile.h"
#include "db/MMain.h"
#include "db/SqlFunctions.h"
#include "db/UserIo.h"
#include "db/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

const QString kVersion = QStringLiteral("5");
// How long the structural check on open may take; a bigger file is checked
// by its reads.
constexpr int kQuickCheckBudgetMs = 2000;

// The value of DbVersion, "" when the file has no settings table or no such
// row. Any other failure (not a database, locked, damaged) is thrown.
QString readVersion(const QSqlDatabase& con)
{
    QSqlQuery q(con);
    q.setForwardOnly(true);
    if (q.prepare(QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName=?"))) {
        q.addBindValue(QStringLiteral("DbVersion"));
        if (q.exec())
            return q.next() ? q.value(0).toString() : QString();
    }
    const QString why = q.lastError().databaseText();
    // SQLite's own wording tells a file without the table from a damaged or locked one; the ""
    // returned makes ConnectToDb ask the user instead of refusing the file.
    if (why.startsWith(QLatin1String("no such table")) || why.startsWith(QLatin1String("no such column")))
        return QString();
    throw KvError(why.isEmpty() ? q.lastError().text() : why, KvError::Kind::Database);
}

// Parses "1, 2,3" into numbers; throws for anything that is not a list of IDs.
QList<qlonglong> parseIds(const QString& sIDs)
{
    QList<qlonglong> ids;
    const QStringList parts = sIDs.split(QLatin1Char(','));
    for (const QString& part : parts) {
        bool ok = false;
        // Spaces around a number are dropped, but an empty part is no number, so "1,,2" and "1,2,"
        // throw.
        const qlonglong id = part.trimmed().toLongLong(&ok);
        if (!ok)
            throw KvError(QStringLiteral("Неверный список ID: ") + sIDs, KvError::Kind::General);
        ids << id;
    }
    return ids;
}

} // namespace

CDb& Db()
{
    static CDb db;
    return db;
}

CDb::CDb() : m_connectionName(QStringLiteral("karvista")) {}

// The program closes the connection at shutdown (CloseConnection); at exit
// QtSql's own registry may be gone already, so nothing is done here.
CDb::~CDb() = default;

QSqlDatabase CDb::Con() const
{
    // Asked first because Qt warns about an unknown name; the false below keeps Qt from opening a
    // closed connection by itself.
    if (!QSqlDatabase::contains(m_connectionName))
        return QSqlDatabase();
    return QSqlDatabase::database(m_connectionName, false);
}

QString DialogFolder()
{
    if (!Db().DbName().isEmpty()) {
        const QFileInfo open(Db().DbName());
        if (open.absoluteDir().exists())
            return open.absolutePath();
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString DatabaseFileFilter()
{
    return QStringLiteral("Базы данных Karvista (*.sqlite);;Все файлы (*)");
}

bool CDb::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && Con().isOpen();
}

// An empty sDbName asks the user; after success it holds the absolute path. A cancelled dialog or
// a refused file throws, but a file not found or the user's no returns normally with no database
// open, so a normal return does not prove that one is.
void CDb::ConnectToDb(QString& sDbName)
{
    UserIo& io = userIo();
    if (sDbName.isEmpty()) {
        const QString chosen =
            io.openFileName(QStringLiteral("Открыть базу данных"), DialogFolder(), DatabaseFileFilter());
        if (chosen.isEmpty())
            throw KvError(QString(), KvError::Kind::DialogCancelled);
        sDbName = chosen;
    }

    io.setBusy(true);
    ShowStatus(QStringLiteral("Открываем базу данных..."), 1);
    // Comes after the dialog, so cancelling that leaves the former database open.
    CloseConnection();
    // Until this open succeeds no database is open: the panel says so.
    io.setDatabasePanel(QString());

    auto finish = [&]() {
        m_compactNeeded = false;
        if (io.mainWindowVisible())
            ShowStatus(QStringLiteral("Готово"));
        io.setBusy(false);
    };
    auto refuse = [&](const QString& why) {
        CloseDbConnection(m_connectionName);
        io.setBusy(false);
        throw KvError(QStringLiteral("Не удалось открыть файл БД ") + sDbName + QStringLiteral(": ") + why,
                      KvError::Kind::Database);
    };

    const QFileInfo file(sDbName);
    if (!file.exists() || !file.isFile()) {
        io.notify(QStringLiteral("Не найден файл БД. Вам надо открыть файл БД вручную."));
        finish();
        return;
    }

    QString why;
    if (!LooksLikeSqliteFile(sDbName, &why))
        refuse(why);
    if (!file.isWritable())
        refuse(QStringLiteral("файл доступен только для чтения"));
    QString version;
    {
        // con lives only in this block: Qt wants no copies of a connection left when it is
        // removed, and the refusals below close it.
        const QSqlDatabase con = OpenDbConnection(m_connectionName, sDbName, &why);
        if (con.isValid()) {
            // A file with write permission can still be opened read-only by SQLite, so the
            // connection itself is asked; 1 means read-only.
            if (sqlite3_db_readonly(NativeHandle(con), "main") == 1) {
                why = QStringLiteral("файл доступен только для чтения");
            } else {
                try {
                    if (QuickCheckPasses(con, kQuickCheckBudgetMs, &why))
                        version = readVersion(con);
                } catch (const KvError& e) {
                    // The error is kept as text and not passed on, so that refuse runs after con
                    // is gone and adds the file's name.
                    why = e.description();
                }
                // A current file that lacks the columns added since gets them now.
                QString added;
                // Only a file of the current version gets columns here; an older one is left for
                // the user to decide on first.
                if (why.isEmpty() && version == kVersion && !AddMissingAdColumns(con, &added))
                    why = QStringLiteral("не удалось добавить новые столбцы: ") + added;
            }
        }
    }
    if (!why.isEmpty())
        refuse(why);
    m_statements.reset();
    // A version that was not found reads as "" and is treated like an old one; only the exact text
    // "5" skips the question.
    if (version != kVersion) {
        io.setDatabasePanel(QString());
        const bool anyway = io.ask(
            QStringLiteral("Данная база данных старой версии или вообще не является достоверной.") + QLatin1Char('\r') +
                QStringLiteral("Программа не будет работать корректно. Все равно попробовать открыть ее?"),
            false);
        if (!anyway) {
            CloseDbConnection(m_connectionName);
            ShowStatus(QStringLiteral("Готово"));
            io.setBusy(false);
            return;
        }
    }

    io.openGrid();

    // Made absolute, so the remembered name does not depend on the working directory; the caller
    // gets the same text back.
    m_dbName = file.absoluteFilePath();
    sDbName = m_dbName;
    if (m_remembersPath)
        UserSettings::instance().set(UserSettings::Key::CurrentDb, m_dbName);
    io.setDatabasePanel(m_dbName);
    finish();
}

void CDb::CloseConnection()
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
    // Statements go before their connection: sqlite3_close refuses while one is not finalized.
    m_statements.reset();
    CloseDbConnection(m_connectionName);
    m_dbName.clear();
}

long long CDb::CountTotalAds()
{
    return GetScalar(QStringLiteral("SELECT COUNT(1) FROM tblAd")).toLongLong();
}

// An empty sIDs means the whole table, not nothing: DeleteAds("") empties tblAd and, through
// alsoFilters, tblAdFilters too. With IDs given, alsoFilters has no effect. table is pasted into
// the SQL, so it must be a name from the code.
void CDb::deleteRows(const QString& table, const QString& sIDs, bool alsoFilters)
{
    UserIo& io = userIo();
    io.setBusy(true);
    ShowStatus(QStringLiteral("Удаление..."), 1);
    QSqlDatabase con = Con();
    if (!con.isOpen()) {
        io.setBusy(false);
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    }
    const QList<qlonglong> ids = sIDs.trimmed().isEmpty() ? QList<qlonglong>() : parseIds(sIDs);
    con.transaction();
    try {
        if (ids.isEmpty()) {
            GetScalar(QStringLiteral("DELETE FROM ") + table);
            if (alsoFilters)
                GetScalar(QStringLiteral("DELETE FROM tblAdFilters"));
        } else {
            constexpr qsizetype chunk = 500;
            // 1200 IDs go as 500, 500 and 200, which keeps each statement under SQLite's limit on
            // bound values. The chunks share one transaction, so a failure in the last one brings
            // back the rows of the first two.
            for (qsizetype i = 0; i < ids.size(); i += chunk) {
                const qsizetype n = std::min(chunk, ids.size() - i);
                QStringList marks;
                QVariantList binds;
                for (qsizetype k = 0; k < n; ++k) {
                    marks << QStringLiteral("?");
                    binds << ids.at(i + k);
                }
                GetScalar(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ID IN (") +
                              marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                          binds);
            }
        }
        // A failed commit is thrown to the handler below and so ends like a failed delete.
        if (!con.commit())
            throw KvError(con.lastError().text(), KvError::Kind::Database);
    } catch (...) {
        con.rollback();
        io.setBusy(false);
        throw;
    }
    io.setBusy(false);
    ShowStatus(QStringLiteral("Готово"));
}

void CDb::DeleteAds(const QString& sIDs)
{
    deleteRows(QStringLiteral("tblAd"), sIDs, true);
}

void CDb::DeleteFilters(const QString& sIDs)
{
    deleteRows(QStringLiteral("tblAdFilters"), sIDs, false);
}

// A setting that is absent, NULL, empty or unreadable gives sDefault: a stored "" with the default
// "10" gives "10".
QString CDb::GetDbSetting(const QString& sSettingName, const QString& sDefault)
{
    QString value;
    try {
        const QVariant v =
            GetScalar(QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName=?"), {sSettingName});
        if (v.isValid() && !v.isNull())
            value = v.toString();
    } catch (const KvError&) {
        value.clear();
    }
    if (value.isEmpty() && !sDefault.isEmpty())
        return sDefault;
    return value;
}

void CDb::UpdateDbSetting(const QString& sSettingName, const QString& sSettingValue)
{
    // An empty value is ignored, so a setting cannot be cleared through this method.
    if (sSettingName.isEmpty() || sSettingValue.isEmpty() || !isOpen())
        return;
    try {
        // Selecting 1 finds the row even when its value is NULL, which decides between update and
        // insert.
        const QVariant found =
            GetScalar(QStringLiteral("SELECT 1 FROM tblSettings WHERE SettingName=?"), {sSettingName});
        if (found.isValid())
            GetScalar(QStringLiteral("UPDATE tblSettings SET SettingValue=? WHERE SettingName=?"),
                      {sSettingValue, sSettingName});
        else
            GetScalar(QStringLiteral("INSERT INTO tblSettings (SettingName, SettingValue) VALUES (?, ?)"),
                      {sSettingName, sSettingValue});
    } catch (const KvError&) {
        // A setting that cannot be written is left as it was.
    }
}
