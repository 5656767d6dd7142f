#pragma once

#include "browser/data/AdRows.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

#include <functional>

// Where a report's rows come from: a list in memory, or the ads of a query
// read a page at a time (so a report of 100,000 ads holds a page of them).
class ReportRows
{
public:
    virtual ~ReportRows() = default;
    virtual int count() const = 0;
    // Rows first .. first + n - 1, formatted; fewer on a failed read.
    virtual QList<QStringList> read(int first, int n) const = 0;
    // Every row's cells of the given columns (in that order), to onRow.
    virtual void scan(const QList<int>& columns, const std::function<void(const QStringList&)>& onRow) const = 0;
};

// Rows already formatted, in memory.
class ListReportRows : public ReportRows
{
public:
    explicit ListReportRows(QList<QStringList> rows) : m_rows(std::move(rows)) {}
    int count() const override { return static_cast<int>(m_rows.size()); }
    QList<QStringList> read(int first, int n) const override { return m_rows.mid(first, n); }
    void scan(const QList<int>& columns, const std::function<void(const QStringList&)>& onRow) const override
    {
        QStringList cells;
        for (const QStringList& r : m_rows) {
            cells.clear();
            for (int c : columns)
                cells << r.value(c);
            onRow(cells);
        }
    }

private:
    QList<QStringList> m_rows;
};

// The ads by ID, in the order of the list.
class QueryReportRows : public ReportRows
{
public:
    QueryReportRows(const QSqlDatabase& db, AdQuery query) : m_db(db), m_query(std::move(query)) {}
    int count() const override { return static_cast<int>(m_query.ids.size()); }
    QList<QStringList> read(int first, int n) const override
    {
        QList<QStringList> rows;
        AdQuery q = m_query;
        q.ids = m_query.ids.mid(first, n);
        if (q.ids.isEmpty())
            return rows;
        QString error;
        readAdRows(
            m_db, q,
            [&rows](const QStringList& r) {
                rows << r;
                return true;
            },
            &error);
        return rows;
    }
    void scan(const QList<int>& columns, const std::function<void(const QStringList&)>& onRow) const override
    {
        if (columns.isEmpty() || m_query.ids.isEmpty())
            return;
        AdQuery q = m_query;
        q.columns.clear();
        for (int c : columns)
            q.columns << m_query.columns.at(c);
        QString error;
        readAdRows(
            m_db, q,
            [&onRow](const QStringList& r) {
                onRow(r);
                return true;
            },
            &error);
    }

private:
    QSqlDatabase m_db;
    AdQuery m_query;
};
