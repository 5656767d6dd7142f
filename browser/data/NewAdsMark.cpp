/*
 * Reads and writes the LastLookTime setting through SqlSettingStore; nothing is cached, so each
 * call goes to the store.
 */
#include "browser/data/NewAdsMark.h"

#include "browser/data/SettingStore.h"

#include <QDateTime>

namespace NewAdsMark {

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString loadOrStart(const QSqlDatabase& db)
{
    SqlSettingStore store(db);
    QString mark = store.value(QStringLiteral("LastLookTime"));
    // A new mark is stored at once, so that the next call returns the same moment and not a later
    // one.
    if (mark.isEmpty()) {
        mark = now();
        store.setValue(QStringLiteral("LastLookTime"), mark);
    }
    return mark;
}

QString moveToNow(const QSqlDatabase& db)
{
    QString mark = now();
    SqlSettingStore(db).setValue(QStringLiteral("LastLookTime"), mark);
    return mark;
}

QString stored(const QSqlDatabase& db)
{
    return SqlSettingStore(db).value(QStringLiteral("LastLookTime"));
}

} // namespace NewAdsMark
