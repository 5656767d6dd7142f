#pragma once

#include "browser/data/AdRows.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class SettingStore;

// Columns of the user's own in tblAd: "UDF" + n, their caption in the
// database's settings under the field's name.
enum class UdfType {
    Text,
    Number,
    YesNo,
    Date,
};

struct UserField
{
    QString name;    // as in tblAd, e.g. "UDF3"
    QString caption; // "" when none is stored
    CellFormat format = CellFormat::Text;
    int maxLength = 0; // text fields: the declared size
};

// 1 + the highest n of the fields of tblAd named "UDF" + n (any case), 1 when
// there is none. A "UDF" field whose rest is not a whole number is an error:
// returns 0 and fills *error.
int nextUdfNumber(const QSqlDatabase& db, QString* error);

// The statements that create field n of a type, in order; on a server the
// column types are the server's for the file's.
QStringList udfStatements(UdfType type, int n, bool server = false);

// Creates the next field with its caption (1 to 63 characters) in one
// transaction; returns its number, or 0 with *error filled (nothing changed).
int addUserField(const QSqlDatabase& db, SettingStore& settings, UdfType type, const QString& caption, QString* error);

// The user fields of tblAd in table order, with caption and presentation.
QList<UserField> userFields(const QSqlDatabase& db, const SettingStore& settings);

// Whether a field name belongs to a user field ("UDF" prefix, any case).
bool isUserFieldName(const QString& name);
