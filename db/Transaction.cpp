/*
 * Opens a write transaction in the constructor and ends it by commit() or, failing that, in the
 * destructor. begin() sets the state the rest depends on: Owned sends COMMIT or ROLLBACK, Joined
 * leaves both to the outer transaction, Failed keeps the error. Once Done, a further commit()
 * returns false and rollback() does nothing.
 */
#include "db/Transaction.h"

#include "db/DbEngine.h"

#include <QSqlDatabase>

Transaction::Transaction(const QSqlDatabase& con) : m_ownEngine(engineOf(con)), m_engine(m_ownEngine.get())
{
    begin();
}

Transaction::Transaction(Engine& engine) : m_engine(&engine)
{
    begin();
}

void Transaction::begin()
{
    if (!m_engine) {
        m_code = -1;
        m_error = QStringLiteral("Нет открытой базы данных");
        return;
    }
    if (m_engine->inTransaction()) {
        m_state = State::Joined;
        return;
    }
    if (m_engine->beginWrite()) {
        m_state = State::Owned;
        return;
    }
    m_code = m_engine->errorCode();
    m_error = m_engine->errorText();
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit()
{
    if (m_state == State::Joined) {
        m_state = State::Done;
        return true;
    }
    if (m_state != State::Owned)
        return false;
    if (!m_engine->isOpen()) {
        m_state = State::Done;
        m_code = -1;
        m_error = QStringLiteral("Нет открытой базы данных");
        return false;
    }
    if (m_engine->exec("COMMIT")) {
        m_state = State::Done;
        return true;
    }
    // Saved before rollback(), whose own statement could replace the engine's error.
    m_code = m_engine->errorCode();
    m_error = m_engine->errorText();
    rollback();
    return false;
}

void Transaction::rollback()
{
    // SQLite can end a transaction by itself after some errors, so ask before sending ROLLBACK.
    if (m_state == State::Owned && m_engine->inTransaction())
        m_engine->exec("ROLLBACK");
    if (m_state == State::Owned || m_state == State::Joined)
        m_state = State::Done;
}
