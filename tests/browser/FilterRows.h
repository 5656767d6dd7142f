#pragma once

// Filter rows for the tests of the filter list's condition.
#include "browser/core/FilterCondition.h"

#include <QList>
#include <QMetaType>
#include <QString>

Q_DECLARE_METATYPE(QList<FilterRow>)

// One row, enabled unless on is false; brackets and conjunction as given.
inline FilterRow row(const QString& field, const QString& op, const QString& value,
                     const QString& conj = QStringLiteral("AND"), const QString& left = {}, const QString& right = {},
                     bool on = true)
{
    FilterRow r;
    r.TurnOn = on;
    r.Conj = conj;
    r.LeftBracket = left;
    r.Field = field;
    r.Op = op;
    r.Value = value;
    r.RightBracket = right;
    return r;
}
