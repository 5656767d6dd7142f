#include "db/AdDatabase.h"

#include "db/AdDatabaseStatements.h"
#include "db/Transaction.h"

#include "analysis/KvError.h"
#include "db/DbFile.h"
#include "db/DbSettings.h"
#include "interaction/StatusLine.h"
#include "db/SqlHelpers.h"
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

const QString kVersion = QStringLiteral("5");
// How long the structural check on open may take; a bigger file is checked
// by its reads.
constexpr int kQuickCheckBudgetMs = 2000;

QString readVersion(const QSqlDatabase& con)
{
    return DbSettings(con).version();
}

// Parses "1, 2,3" into numbers; throws for anything that is not a list of IDs.
QList<qlonglong> parseIds(const QString& idList)
{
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

AdDatabase& Db()
{
    static AdDatabase db;
    return db;
}

AdDatabase::AdDatabase() : m_connectionName(QStringLiteral("karvista")) {}

// The program closes the connection at shutdown (closeConnection); at exit
// QtSql's own registry may be gone already, so nothing is done here.
AdDatabase::~AdDatabase() = default;

QSqlDatabase AdDatabase::connection() const
{
    if (!QSqlDatabase::contains(m_connectionName))
        return QSqlDatabase();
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
    return clean == root || clean.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString AdDatabase::dialogFolder() const
{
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

    io.setBusy(true);
    showStatus(QStringLiteral("Открываем базу данных..."), 1);
    // The file is checked on a connection of its own: the database open now
    // stays open until the new one has passed every check.
    const QString probeName = m_connectionName + QStringLiteral("-probe");
    auto giveUp = [&]() {
        closeDbConnection(probeName);
        showStatus(QStringLiteral("Готово"));
        io.setBusy(false);
    };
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

    QString why;
    if (!looksLikeSqliteFile(dbPath, &why))
        refuse(why);
    if (!file.isWritable())
        refuse(QStringLiteral("файл доступен только для чтения"));
    QString version;
    {
        const QSqlDatabase con = openDbConnection(probeName, dbPath, &why);
        if (con.isValid()) {
            if (isReadOnly(con)) {
                why = QStringLiteral("файл доступен только для чтения");
            } else {
                try {
                    if (quickCheckPasses(con, kQuickCheckBudgetMs, &why))
                        version = readVersion(con);
                } catch (const KvError& e) {
                    why = e.description();
                }
                // A current file that lacks the columns added since gets them now.
                QString added;
                if (why.isEmpty() && version == kVersion && !addMissingAdColumns(con, &added))
                    why = QStringLiteral("не удалось добавить новые столбцы: ") + added;
            }
        }
    }
    if (!why.isEmpty())
        refuse(why);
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
    io.setDatabasePanel(QString());
    m_statements.reset();
    {
        const QSqlDatabase con = openDbConnection(m_connectionName, dbPath, &why);
        if (!con.isValid()) {
            closeDbConnection(m_connectionName);
            refuse(why);
        }
    }

    io.openGrid();

    m_dbName = file.absoluteFilePath();
    dbPath = m_dbName;
    if (m_remembersPath)
        UserSettings::instance().set(UserSettings::Key::CurrentDb, m_dbName);
    io.setDatabasePanel(m_dbName);
    m_compactNeeded = false;
    if (io.mainWindowVisible())
        showStatus(QStringLiteral("Готово"));
    io.setBusy(false);
}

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
    try {
        Transaction transaction(con);
        if (ids.isEmpty()) {
            runForFirstValue(connection(), QStringLiteral("DELETE FROM ") + table);
            if (alsoFilters)
                runForFirstValue(connection(), QStringLiteral("DELETE FROM tblAdFilters"));
        } else {
            constexpr qsizetype chunk = 500;
            for (qsizetype i = 0; i < ids.size(); i += chunk) {
                const qsizetype n = std::min(chunk, ids.size() - i);
                QStringList marks;
                QVariantList binds;
                for (qsizetype k = 0; k < n; ++k) {
                    marks << QStringLiteral("?");
                    binds << ids.at(i + k);
                }
                runForFirstValue(connection(),
                                 QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ID IN (") +
                                     marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                 binds);
            }
        }
        if (!transaction.commit())
            throw KvError(transaction.errorText(), KvError::Kind::Database);
    } catch (...) {
        io.setBusy(false);
        throw;
    }
    io.setBusy(false);
    showStatus(QStringLiteral("Готово"));
}

void AdDatabase::deleteAds(const QString& ids)
{
    deleteRows(QStringLiteral("tblAd"), ids, true);
}

void AdDatabase::deleteFilters(const QString& ids)
{
    deleteRows(QStringLiteral("tblAdFilters"), ids, false);
}

DbSettings AdDatabase::settings() const
{
    return DbSettings(connection());
}
