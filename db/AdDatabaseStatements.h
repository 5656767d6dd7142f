#pragma once

#include "db/AdDatabase.h"
#include "db/SqliteEngine.h"
#include "db/Statement.h"

#include <QByteArray>
#include <QHash>

#include <memory>

// The statements of the fill (upkeep/AdFill.h).
struct FillStatements
{
    QHash<QByteArray, std::shared_ptr<NativeStatement>> updates; // by column signature
    NativeStatement reader;                                      // the batches of the running fill
};

// Statements AdDatabase keeps prepared on its connection; dropped before it closes.
struct AdDatabase::Statements
{
    Statement zonesSpb;
    Statement zonesMsk;
    bool prepared = false;
    FillStatements fill;
};
