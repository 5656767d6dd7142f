#pragma once

#include "db/CDb.h"

#include <QHash>
#include <QSqlQuery>

// Statements CDb keeps prepared on its connection; dropped before it closes.
struct CDb::Statements
{
    QSqlQuery zonesSpb;
    QSqlQuery zonesMsk;
    bool prepared = false;
    QHash<QString, QSqlQuery> updates; // upkeep statements by their text
};
