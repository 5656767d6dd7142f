/*
 * Picks the engine by driver: PostgreSQL for QPSQL, SQLite for any other name.
 */
#include "db/DbEngine.h"

#include "db/PostgresEngine.h"
#include "db/SqliteEngine.h"

#include <QSqlDatabase>

std::unique_ptr<Engine> engineOf(const QSqlDatabase& con)
{
    if (con.driverName() == QLatin1String("QPSQL"))
        return postgresEngineOf(con);
    return sqliteEngineOf(con);
}
