#pragma once

#include "db/CDb.h"

#include <QByteArray>
#include <QHash>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement on the native handle; finalized with the object.
class NativeStatement
{
public:
    NativeStatement() = default;
    ~NativeStatement();
    NativeStatement(const NativeStatement&) = delete;
    NativeStatement& operator=(const NativeStatement&) = delete;

    bool prepare(sqlite3* db, const char* sql);
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The statements of the fill (upkeep/AdFill.h).
struct FillStatements
{
    QHash<QByteArray, std::shared_ptr<NativeStatement>> updates; // by column signature
    NativeStatement reader;                                      // the batches of the running fill
};

// Statements CDb keeps prepared on its connection; dropped before it closes.
struct CDb::Statements
{
    NativeStatement zonesSpb;
    NativeStatement zonesMsk;
    bool prepared = false;
    FillStatements fill;
};
