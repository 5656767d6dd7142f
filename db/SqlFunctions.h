#pragma once

#include <QString>

class QSqlDatabase;
struct sqlite3;

// The two SQL functions every connection of ours carries (nothing is declared
// inside the database file, so other SQLite tools read it as it is):
//  - like(pattern, text), which SQLite calls for "text LIKE pattern": '%' any
//    run, '_' one character, "[list]" and "[!list]" one character in or not in
//    the list (ranges "a-z" by code value), everything else literal; letters
//    compare without regard to case for Latin and Russian, Ё/ё included. An
//    unclosed '[' is an error ("Invalid pattern string").
//  - kvfold(text): the text with those letters folded, for case-blind = and <>.
// Returns false (and fills error) when the engine refuses a registration.
bool installSqlFunctions(sqlite3* handle, QString* error = nullptr);
bool installSqlFunctions(const QSqlDatabase& db, QString* error = nullptr);

// The native handle of an open QSQLITE connection, or null.
sqlite3* nativeHandle(const QSqlDatabase& db);

// The folding kvfold applies: Latin and Russian capitals (Ё included) to
// small letters; every other character unchanged.
QString foldText(const QString& text);
// LIKE as the function above evaluates it; throws KvError for a bad pattern.
bool likeMatch(const QString& pattern, const QString& text);
