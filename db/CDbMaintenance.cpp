/*
 * Refuses to create a database by throwing KvError; the other three operations do nothing.
 */
#include "db/CDb.h"

#include "analysis/KvError.h"

void CDb::CreateNewDb()
{
    throw KvError(QStringLiteral("Создание новой БД пока недоступно"));
}

void CDb::CompactDb(bool)
{
}

void CDb::ClearAnalysisFields(const QString&)
{
}

void CDb::UpdateAnalysisFields(const QString&)
{
}
