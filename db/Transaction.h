#pragma once

#include <QString>

#include <memory>

class Engine;
class QSqlDatabase;

// A write transaction on a connection: it begins at once, taking the write
// lock up front (so a busy database shows at the start, not halfway), and
// is rolled back when the object goes without commit().
//
// Opened inside a transaction that is already open it joins that one: it
// neither commits nor rolls back, and owns() is false.
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase& con);
    // On an engine the caller holds and keeps while the transaction lives.
    explicit Transaction(Engine& engine);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Whether the work may go on: the transaction began, or one was already open.
    bool active() const { return m_state != State::Failed && m_state != State::Done; }
    bool owns() const { return m_state == State::Owned; }
    // Commits an owned transaction; false (with errorText) when the engine
    // refuses, and then it is rolled back.
    bool commit();
    void rollback();

    int errorCode() const { return m_code; }
    QString errorText() const { return m_error; }

private:
    enum class State { Owned, Joined, Failed, Done };
    void begin();

    std::unique_ptr<Engine> m_ownEngine; // when made from a connection
    Engine* m_engine = nullptr;
    State m_state = State::Failed;
    int m_code = 0;
    QString m_error;
};
