// The database piece the program rests on: an SQLite file opened through
// QtSql, with a function of ours registered on the native handle.
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// reverse_text(x): x's characters in reverse order (UTF-16 aware enough for the test).
void reverseText(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // NULL in gives NULL out, which the query's second column checks.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    QString s = QString::fromUtf16(text);
    // Swaps UTF-16 code units; the letters, digits and space of the test's string take one unit
    // each.
    std::reverse(s.begin(), s.end());
    // The length is in bytes, two per unit: "ВАЗ 2107" has 8 units, so 16. SQLITE_TRANSIENT makes
    // SQLite copy the text at once, since s dies on return.
    sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

} // namespace

class TestSqliteFunction : public QObject
{
    Q_OBJECT
private slots:
    void functionOnNativeHandle()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("t.sqlite"));
        {
            // db and q live in this inner block because removeDatabase must find no object still
            // using the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("t"));
            db.setDatabaseName(path);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));

            const QVariant handle = db.driver()->handle();
            QCOMPARE(handle.typeName(), "sqlite3*");
            // The variant holds the sqlite3* itself, so constData() points at that pointer and one
            // more dereference is needed. The type name check above makes the cast valid.
            sqlite3* native = *static_cast<sqlite3* const*>(handle.constData());
            QVERIFY(native);
            // The registration belongs to this one connection and is not written to the file.
            // SQLITE_UTF16 matches the text16 calls in reverseText.
            QCOMPARE(sqlite3_create_function_v2(native, "reverse_text", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                                reverseText, nullptr, nullptr, nullptr),
                     SQLITE_OK);

            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (s VARCHAR(50))")));
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO t (s) VALUES (?)")));
            q.addBindValue(QStringLiteral("ВАЗ 2107"));
            QVERIFY(q.exec());
            QVERIFY(q.exec(QStringLiteral("SELECT reverse_text(s), reverse_text(NULL) FROM t")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("7012 ЗАВ"));
            QVERIFY(q.value(1).isNull());
            // Resets the SELECT, which has not been stepped to its end, before the connection
            // closes.
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("t"));

        // The file holds no trace of the function: the stock library opens and reads it.
        sqlite3* plain = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(plain, "SELECT count(*) FROM t", -1, &stmt, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(stmt, 0), 1);
        sqlite3_finalize(stmt);
        // A connection without the function fails at prepare. SQLite leaves stmt null then, and
        // finalizing null does nothing.
        QCOMPARE(sqlite3_prepare_v2(plain, "SELECT reverse_text(s) FROM t", -1, &stmt, nullptr), SQLITE_ERROR);
        sqlite3_finalize(stmt);
        sqlite3_close(plain);
    }
};

QTEST_GUILESS_MAIN(TestSqliteFunction)
#include "tst_sqlitefunction.moc"
