#pragma once

#include "db/AdDatabase.h"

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

// Statements AdDatabase keeps prepared on its connection; dropped before it closes.
struct AdDatabase::Statements
{
    NativeStatement zonesSpb;
    NativeStatement zonesMsk;
    bool prepared = false;
    QHash<QByteArray, std::shared_ptr<NativeStatement>> updates; // upkeep statements by column signature
    NativeStatement fillReader; // the batches of the running fill
};
