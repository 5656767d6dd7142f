// New and compacted databases and the district lookup.
#include "db/AdDatabase.h"

#include "analysis/KvError.h"
#include "db/AdDatabaseStatements.h"
#include "db/DbFile.h"
#include "db/DbSettings.h"
#include "interaction/StatusLine.h"
#include "db/SqlHelpers.h"
#include "db/SqliteEngine.h"
#include "db/TableColumns.h"
#include "db/Transaction.h"
#include "interaction/UserIo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Only ASCII digits count, where QChar::isDigit would take those of other scripts too; an empty
// text is no number.
bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Text read as a 16-bit integer, as the exchange ranges are written; throws
// for anything else (the lookup then gives no district).
int toShort(const QString& s)
{
    // An empty text throws as well, which happens when the number has no digits after the third.
    // The largest four-digit bound, 9999, still fits the type.
    bool ok = false;
    const short v = s.toShort(&ok);
    if (!ok)
        throw KvError(QStringLiteral("not a number: ") + s);
    return v;
}

// Whether a FirstNums text of the form "ddd-(items)" covers the subscriber
// digits from the 4th on.
bool itemsMatch(const QString& firstNums, const QString& subscriber)
{
    // Skips the five characters of "ddd-(", so "123-(1..3,45)" leaves "1..3,45" once the bracket
    // is removed. The first three digits are not compared here: the query in districtOfPhone has
    // already picked rows that begin with them.
    QString list = firstNums.mid(5);
    list.remove(QLatin1Char(')'));
    const QStringList items = list.split(QLatin1Char(','));
    for (const QString& item : items) {
        const qsizetype dots = item.indexOf(QLatin1String(".."));
        if (dots >= 0) {
            const QString lo = item.left(dots);
            const QString hi = item.mid(dots + 2);
            // A malformed item is passed over and the next one is tried; it does not end the
            // search.
            if (!allDigits(lo) || !allDigits(hi))
                continue;
            // How many subscriber digits, from the fourth on, are compared as a number. For
            // 1234567 the item "40..49" has width 2 and takes "45", which lies inside. A one-digit
            // lower bound may stand before a four-digit upper one, as in "0..4999", and then four
            // digits are taken.
            int width = 0;
            if (lo.size() == 1 && hi.size() == 1)
                width = 1;
            else if (lo.size() == 2 && hi.size() == 2)
                width = 2;
            else if ((lo.size() == 4 || lo.size() == 1) && hi.size() == 4)
                width = 4;
            else
                continue;
            const int value = toShort(subscriber.mid(3, width));
            if (value >= toShort(lo) && value <= toShort(hi))
                return true;
        } else {
            // A single item is compared as text, so a leading zero counts: "05" matches the digits
            // 05 and not a lone 5.
            if (!allDigits(item) || item.size() > 2)
                continue;
            if (item == subscriber.mid(3, item.size()))
                return true;
        }
    }
    return false;
}

// Knows the forms "ddd", "ddd-d", "ddd-dd" and "ddd-(items)"; any other text matches nothing. For
// the subscriber 1234567 the row "123-45" is compared with "123" + "-" + "45" and matches.
bool firstNumsMatch(const QString& f, const QString& subscriber)
{
    const QString head = subscriber.left(3);
    if (f.size() == 3 && allDigits(f))
        return f == head;
    if (f.size() >= 5 && allDigits(f.left(3)) && f.at(3) == QLatin1Char('-')) {
        const QString rest = f.mid(4);
        if ((rest.size() == 1 || rest.size() == 2) && allDigits(rest))
            return f == head + QLatin1Char('-') + subscriber.mid(3, rest.size());
        if (rest.startsWith(QLatin1Char('(')) && rest.endsWith(QLatin1Char(')')))
            return itemsMatch(f, subscriber);
    }
    return false;
}

// Scratch files beside a target are named ".NAME.PID.XXXXXX.tmp": the
// process that made them is told by its number.
QString scratchPrefix(const QString& target)
{
    return QStringLiteral(".") + QFileInfo(target).fileName() + QLatin1Char('.');
}

// Removes the scratch files (and their journals) that an earlier run of ours
// left beside target when it was killed: those whose process is gone.
void removeStaleScratch(const QString& target)
{
    // Hidden has to be among the filters below, since the names begin with a dot and would not be
    // listed without it.
    const QDir folder = QFileInfo(target).absoluteDir();
    const QString prefix = scratchPrefix(target);
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("*.tmp"), prefix + QStringLiteral("*.tmp-journal")},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // For the target base.sqlite the file .base.sqlite.4711.AbCdEf.tmp leaves
        // "4711.AbCdEf.tmp": three parts with the process number first. A journal also gives three
        // parts; names of another shape are left alone.
        const QStringList parts = name.mid(prefix.size()).split(QLatin1Char('.'));
        bool ok = false;
        const long pid = parts.value(0).toLong(&ok);
        // Zero and negative numbers must not reach kill, which takes them for process groups.
        if (!ok || pid <= 0 || parts.size() != 3)
            continue;
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH is the one answer
        // that says it does not; a refusal for lack of rights means that it runs under another
        // user.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue; // its process still runs (or is not ours to judge)
        QFile::remove(folder.filePath(name));
    }
}

// A unique empty file beside target for a copy to be built in.
QString scratchBeside(const QString& target, QString* error)
{
    // Made in the target's own folder so that the later rename stays within one file system and
    // can replace the target in one step.
    QTemporaryFile tmp(QFileInfo(target).absolutePath() + QLatin1Char('/') + scratchPrefix(target) +
                       QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".XXXXXX.tmp"));
    // Otherwise the file would vanish when tmp goes out of scope. The caller owns it from here and
    // has to rename or remove it.
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        if (error)
            *error = tmp.errorString();
        return QString();
    }
    return tmp.fileName();
}

// The permissions a new file gets under the user's umask.
QFile::Permissions newFilePermissions()
{
    // The mask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644: the owner reads and writes, the others read. It is
    // needed because QTemporaryFile creates its files for the owner alone.
    const mode_t mode = 0666 & ~mask;
    QFile::Permissions p;
    if (mode & S_IRUSR)
        p |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & S_IWUSR)
        p |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & S_IRGRP)
        p |= QFile::ReadGroup;
    if (mode & S_IWGRP)
        p |= QFile::WriteGroup;
    if (mode & S_IROTH)
        p |= QFile::ReadOther;
    if (mode & S_IWOTH)
        p |= QFile::WriteOther;
    return p;
}

// When both exist their canonical paths are compared, which sees through symbolic links. That path
// is empty for a missing file, so otherwise the cleaned absolute paths have to do.
bool samePath(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// Values are bound by position, in the order of the list.
void execOrThrow(QSqlQuery& q, const QString& sql, const QVariantList& binds = {})
{
    if (!q.prepare(sql))
        throw KvError(q.lastError().text(), KvError::Kind::Database);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw KvError(q.lastError().text(), KvError::Kind::Database);
}

} // namespace

// Made on first use, even with no database open; prepared then stays false and the next call tries
// again. Both queries must prepare, so if one of the tables is missing districtOfPhone gives no
// district for either city.
AdDatabase::Statements& AdDatabase::statements()
{
    if (!m_statements)
        m_statements = std::make_unique<Statements>();
    Statements& st = *m_statements;
    if (!st.prepared && isOpen()) {
        const QSqlDatabase con = connection();
        // The half-open text range picks the rows that begin with a prefix: from "123" up to but
        // not including "124" come "123", "123-4" and "123-(1..3)". The order decides which row
        // wins when several match.
        st.prepared = st.zonesSpb.prepare(con,
                                          "SELECT FirstNums, AtsZone FROM tblAtsZonesSpb"
                                          " WHERE FirstNums >= ?1 AND FirstNums < ?2 ORDER BY FirstNums",
                                          Statement::Reuse::Persistent) &&
                      st.zonesMsk.prepare(con,
                                          "SELECT FirstNums, AtsZone FROM tblAtsZonesMsk"
                                          " WHERE FirstNums >= ?1 AND FirstNums < ?2 ORDER BY FirstNums",
                                          Statement::Reuse::Persistent);
    }
    return st;
}

// The reference holds only until the database is closed or changed, when the whole object is
// dropped. After handling events, ask keepsFillStatements before using it again.
FillStatements& AdDatabase::fillStatements()
{
    return statements().fill;
}

// Only addresses are compared and nothing is read through the pointer, so it may be asked about
// statements that are already gone.
bool AdDatabase::keepsFillStatements(const FillStatements* fill) const
{
    return m_statements && &m_statements->fill == fill;
}

// The area code picks the table, the next three digits pick its rows, and the rest of the number
// decides between them. Each failure on the way gives an empty text and no exception from the
// matching.
QString AdDatabase::districtOfPhone(const QString& phone, DistrictRanges* ranges)
{
    // The last "(" and the last ")", by hand: this runs for every number of a fill.
    qsizetype open = -1, close = -1;
    const QChar* chars = phone.constData();
    for (qsizetype i = phone.size() - 1; i >= 0 && (open < 0 || close < 0); --i) {
        if (open < 0 && chars[i] == QLatin1Char('('))
            open = i;
        else if (close < 0 && chars[i] == QLatin1Char(')'))
            close = i;
    }
    // Stays empty when a bracket is missing or the two are in the wrong order; no table is chosen
    // then.
    const QStringView code =
        open >= 0 && open < close ? QStringView(phone).sliced(open + 1, close - open - 1) : QStringView();
    Statement* table = nullptr;
    Statements& st = statements();
    if (code == u"812")
        table = &st.zonesSpb;
    else if ((code == u"095" || code == u"495" || code == u"499") && phone.size() > 5)
        table = &st.zonesMsk;
    if (!table || !st.prepared)
        return QString();

    // The prefix is compared as a number with the first three characters
    // of the subscriber's number; worked out without a string of its own,
    // as this runs for every number of a fill.
    const QStringView subscriber = QStringView(phone).sliced(std::min<qsizetype>(5, phone.size()));
    // The subscriber part starts after the five characters of "(812)". A shorter one is padded
    // with zeros on the left: "12" is looked up as 012, and an 812 number with nothing after the
    // code as 000.
    int prefixValue = 0;
    if (!subscriber.isEmpty()) {
        for (const QChar c : subscriber.first(std::min<qsizetype>(3, subscriber.size()))) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QString();
            prefixValue = prefixValue * 10 + (c.unicode() - u'0');
        }
    }
    // One letter for the table and three digits, without a closing zero: prefix 45 in the St
    // Petersburg table gives s045. The letter keeps equal prefixes of the two cities apart in
    // ranges.
    char key[4] = {table == &st.zonesSpb ? 's' : 'm', static_cast<char>('0' + prefixValue / 100),
                   static_cast<char>('0' + prefixValue / 10 % 10), static_cast<char>('0' + prefixValue % 10)};
    const char* low = key + 1;
    // The upper bound is the prefix with its last character raised by one: "123" gives "124".
    // "129" gives "12:", which is still right because the colon follows 9 in ASCII, so "129-4"
    // sorts below it.
    const char high[3] = {key[1], key[2], static_cast<char>(key[3] + 1)};

    QList<std::pair<QString, QString>> rows;
    if (const auto known =
            ranges ? ranges->constFind(QByteArray::fromRawData(key, 4)) : DistrictRanges::const_iterator();
        ranges && known != ranges->constEnd()) {
        // An empty list may be found here too: a prefix without rows is remembered and not queried
        // again.
        rows = known.value();
    } else {
        Statement& q = *table;
        // SQLite takes no new bindings on a statement that has been stepped and not reset.
        q.reset();
        q.bindUtf8(1, QByteArrayView(low, 3), true);
        q.bindUtf8(2, QByteArrayView(high, 3), true);
        while (q.step())
            rows.append({q.text(0), q.text(1)});
        // Read before the reset, so that the outcome of the steps is not lost.
        const bool failed = q.failed();
        q.reset();
        // The bound texts are views of local arrays, so they are let go before the function
        // returns.
        q.clearBindings();
        if (failed)
            return QString();
        // The key is copied here, unlike in the lookup above, because the array lives only for
        // this call. A failed query has returned already and is not remembered.
        if (ranges)
            ranges->insert(QByteArray(key, 4), rows);
    }
    if (rows.isEmpty())
        return QString();
    // One row is taken without a test.
    if (rows.size() == 1)
        return rows.first().second;
    try {
        const QString subscriberText = subscriber.toString();
        // The rows come in the order of FirstNums and the first match is taken.
        for (const auto& row : rows) {
            if (firstNumsMatch(row.first, subscriberText))
                return row.second;
        }
    } catch (const KvError&) {
        // Digits a range needs are missing: no district.
    }
    return QString();
}

// The new database is a copy of the open one with its ads and filters removed, so one has to be
// open. The work is done in a scratch file, and the chosen file stays untouched until the rename
// at the end; a failure before that costs only the scratch file.
void AdDatabase::createNewDb()
{
    UserIo& io = userIo();
    const QString chosen =
        io.saveFileName(QStringLiteral("Создать новую базу данных"),
                        QDir(dialogFolder()).filePath(QStringLiteral("NewDatabase.sqlite")), databaseFileFilter());
    if (chosen.isEmpty())
        throw KvError(QString(), KvError::Kind::DialogCancelled);
    if (!isOpen())
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    // Renaming over the open file would leave the connection on a file that no longer has its
    // name.
    if (samePath(chosen, m_dbName))
        throw KvError(QStringLiteral("Новая база данных не может заменить открытую: ") + chosen,
                      KvError::Kind::General);

    io.setBusy(true);
    showStatus(QStringLiteral("Создаем новую базу данных..."), 1);
    const bool keep =
        io.ask(QStringLiteral("Сохранить настройки текущей базы данных (ширина полей, их порядок и видимость) в новой "
                              "базе данных?"),
               false);

    QString error;
    removeStaleScratch(chosen);
    const QString scratch = scratchBeside(chosen, &error);
    if (scratch.isEmpty()) {
        io.setBusy(false);
        throw KvError(QStringLiteral("Не удалось создать файл рядом с ") + chosen + QStringLiteral(": ") + error);
    }
    const QString copyName = m_connectionName + QStringLiteral("-new");
    try {
        copyDatabaseInto(connection(), scratch);
        {
            // The copy, its query and its transaction live in this block so that they are gone
            // before the connection is closed, both on the normal way and when something throws.
            QSqlDatabase copy = openDbConnection(copyName, scratch, &error);
            if (!copy.isValid())
                throw KvError(error, KvError::Kind::Database);
            QSqlQuery q(copy);
            Transaction transaction(copy);
            if (!transaction.active())
                throw KvError(transaction.errorText(), KvError::Kind::Database);
            // Without the user's settings the columns whose names begin with UDF go too. The names
            // are collected first, so the table is not altered while its columns are being listed.
            if (!keep) {
                QStringList udf;
                for (const TableColumn& c : tableColumns(copy, QStringLiteral("tblAd"))) {
                    if (c.name.startsWith(QLatin1String("UDF"), Qt::CaseInsensitive))
                        udf << c.name;
                }
                for (const QString& name : udf)
                    execOrThrow(q, QStringLiteral("ALTER TABLE tblAd DROP COLUMN ") + sqlName(name));
            }
            execOrThrow(q, QStringLiteral("DELETE FROM tblAd"));
            execOrThrow(q, QStringLiteral("DELETE FROM tblAdFilters"));
            // Two settings survive even here: DbVersion and the key written just below, whose
            // UPDATE adds no row and would change nothing if it were gone.
            if (!keep)
                execOrThrow(q, QStringLiteral("DELETE FROM tblSettings WHERE SettingName NOT IN ('DbVersion', '") +
                                   DbSettings::wholeAdsFromKey() + QStringLiteral("')"));
            // No row of the new file is shortened.
            runForFirstValue(copy, QStringLiteral("UPDATE tblSettings SET SettingValue = '1' WHERE SettingName = ?"),
                             {DbSettings::wholeAdsFromKey()});
            // The new file numbers its ads from 1 again.
            resetAutoNumbers(copy, {QStringLiteral("tblAd"), QStringLiteral("tblAdFilters")});
            // The commit has to come first, as SQLite refuses VACUUM inside a transaction. The
            // VACUUM then gives back the space of the deleted ads.
            if (!transaction.commit())
                throw KvError(transaction.errorText(), KvError::Kind::Database);
            if (!vacuum(copy, &error))
                throw KvError(error, KvError::Kind::Database);
        }
        closeDbConnection(copyName);
        // A replaced file keeps its permissions; a new one gets the user's umask.
        QFile::setPermissions(scratch, QFileInfo::exists(chosen) ? QFile::permissions(chosen) : newFilePermissions());
        // Replaces a file the user chose to overwrite in one step.
        if (std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(chosen).constData()) != 0)
            throw KvError(QStringLiteral("Не удалось записать ") + chosen + QStringLiteral(": ") +
                          QString::fromLocal8Bit(std::strerror(errno)));
    } catch (...) {
        // Does the cleaning up for each failure above, the rename included, so the connection may
        // be closed already.
        closeDbConnection(copyName);
        QFile::remove(scratch);
        io.setBusy(false);
        throw;
    }

    io.setBusy(false);
    showStatus(QStringLiteral("Новая база данных создана."), 1);
    showStatus(QStringLiteral("Готово"));
    if (io.ask(QStringLiteral("Новая база данных создана. Вы хотите ее открыть?"), true)) {
        // A copy, because connectToDb writes to its argument. If opening fails the exception
        // reaches the caller although the new file exists.
        QString path = chosen;
        connectToDb(path);
    }
}

// VACUUM runs on a connection of its own while the main one is closed; without reconnect the
// program is left with no open database. Failures of the compaction or the reopening are not
// thrown but kept for lastCompactError().
void AdDatabase::compactDb(bool reconnect)
{
    UserIo& io = userIo();
    io.setBusy(true);
    showStatus(QStringLiteral("Идет сжатие БД..."), 1);
    m_compactError.clear();
    // Copied first, since closeConnection clears m_dbName. It is empty when nothing was open, and
    // then there is nothing to compact.
    const QString path = m_dbName;
    closeConnection();
    if (!path.isEmpty()) {
        // VACUUM rewrites the file through the engine's journal: whatever
        // fails, the file stays whole under its own name.
        const QString name = m_connectionName + QStringLiteral("-compact");
        {
            QString error;
            QSqlDatabase con = openDbConnection(name, path, &error);
            if (!con.isValid()) {
                m_compactError = error;
            } else {
                vacuum(con, &m_compactError);
            }
        }
        closeDbConnection(name);
        // Reopened even when the compaction failed, so that the user gets the database back.
        if (reconnect) {
            QString reopen = path;
            try {
                connectToDb(reopen);
            } catch (const KvError& e) {
                // The error of the compaction comes first; one from reopening is kept only when
                // there was none.
                if (m_compactError.isEmpty())
                    m_compactError = e.description();
            }
        }
    }
    // Cleared whatever the outcome, so a failed compaction is not asked for again through this
    // flag.
    m_compactNeeded = false;
    io.setBusy(false);
    showStatus(QStringLiteral("Готово"));
}
