#pragma once

#include "db/AdDatabase.h"
#include "db/SqliteEngine.h"
#include "db/Statement.h"

#include <QHash>

#include <memory>

// Statements AdDatabase keeps prepared on its connection; dropped before it closes.
struct AdDatabase::Statements
{
    Statement zonesSpb;
    Statement zonesMsk;
    bool prepared = false;
    QHash<QByteArray, std::shared_ptr<NativeStatement>> updates; // upkeep statements by column signature
    NativeStatement fillReader; // the batches of the running fill
};
