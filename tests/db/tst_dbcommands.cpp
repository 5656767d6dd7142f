// karvista-cli update, clear, compact and new-db on real files.
#include "DbTestSupport.h"
#include "cli/CliCommand.h"
#include "db/UserSettings.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int rc = 0;
    QString err;
};

Run runCli(const QStringList& args)
{
    QString in, out, err;
    QTextStream sin(&in), sout(&out), serr(&err);
    CliStreams streams{sin, sout, serr};
    Run r;
    r.rc = RunCli(QStringList{QStringLiteral("karvista-cli")} + args, streams);
    serr.flush();
    r.err = err;
    return r;
}

QString scalar(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

const QString kAds = QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES"
                                    " ('ВАЗ 2107, 1995 г.в., белый, 1500$, т. 312-45-67', 'Изрук', '', ''),"
                                    " ('ГАЗ 3110, 2001 г., черный, 4500$', 'Изрук', '', '');"
                                    "INSERT INTO tblSettings VALUES ('GridSort', 'Price');");

} // namespace

class TestDbCommands : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        UserSettings::instance().setFile(m_dir->filePath(QStringLiteral("user.ini")));
        m_path = m_dir->filePath(QStringLiteral("ads.sqlite"));
    }
    void cleanup()
    {
        UserSettings::instance().setFile(QString());
        m_dir.reset();
    }

    void updateAndClear()
    {
        QVERIFY(makeDb(m_path, kAds));
        Run r = runCli({QStringLiteral("update"), QStringLiteral("--db"), m_path, QStringLiteral("--where"),
                        QStringLiteral("ID=2")});
        QCOMPARE(r.rc, 0);
        QVERIFY(r.err.contains(QStringLiteral("Заполняем вычисляемые поля... (0%)")));
        QVERIFY(r.err.contains(QStringLiteral("Заполнили.")));
        QVERIFY(scalar(m_path, QStringLiteral("SELECT Model FROM tblAd WHERE ID=1")).isEmpty());
        QVERIFY(!scalar(m_path, QStringLiteral("SELECT Model FROM tblAd WHERE ID=2")).isEmpty());
        QCOMPARE(runCli({QStringLiteral("update"), QStringLiteral("--db"), m_path}).rc, 0);
        QVERIFY(!scalar(m_path, QStringLiteral("SELECT Model FROM tblAd WHERE ID=1")).isEmpty());
        // The user's remembered database is not changed by the tool.
        QVERIFY(!UserSettings::instance().contains(UserSettings::Key::CurrentDb));

        r = runCli({QStringLiteral("update"), QStringLiteral("--db"), m_path, QStringLiteral("--where"),
                    QStringLiteral("NoSuchColumn=1")});
        QCOMPARE(r.rc, 1);
        QVERIFY(r.err.contains(QStringLiteral("update: ошибочное условие")));

        QCOMPARE(runCli({QStringLiteral("clear"), QStringLiteral("--db"), m_path}).rc, 0);
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model<>''")), QStringLiteral("0"));
    }

    // With no one to ask, a file that is not a current database is refused
    // untouched; --force opens it as Yes would.
    void refusals_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("update") << "update";
        QTest::newRow("clear") << "clear";
        QTest::newRow("compact") << "compact";
    }
    void refusals()
    {
        QFETCH(QString, command);
        QVERIFY(makeDb(
            m_path, kAds + QStringLiteral("UPDATE tblSettings SET SettingValue='4' WHERE SettingName='DbVersion';")));
        const QByteArray before = fileBytes(m_path);
        Run r = runCli({command, QStringLiteral("--db"), m_path});
        QCOMPARE(r.rc, 1);
        QVERIFY(r.err.contains(QStringLiteral("--force")));
        QCOMPARE(fileBytes(m_path), before);

        const QString junk = m_dir->filePath(QStringLiteral("junk.sqlite"));
        writeBytes(junk, QByteArray(4096, 'x'));
        r = runCli({command, QStringLiteral("--db"), junk, QStringLiteral("--force")});
        QCOMPARE(r.rc, 1);
        QCOMPARE(fileBytes(junk), QByteArray(4096, 'x'));

        r = runCli({command, QStringLiteral("--db"), m_dir->filePath(QStringLiteral("missing.sqlite"))});
        QCOMPARE(r.rc, 1);

        QCOMPARE(runCli({command, QStringLiteral("--db"), m_path, QStringLiteral("--force")}).rc, 0);
    }

    void compactAndNewDb()
    {
        QVERIFY(makeDb(m_path, kAds));
        QCOMPARE(runCli({QStringLiteral("compact"), QStringLiteral("--db"), m_path}).rc, 0);

        const QString kept = m_dir->filePath(QStringLiteral("kept.sqlite"));
        const QString reset = m_dir->filePath(QStringLiteral("reset.sqlite"));
        QCOMPARE(runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path, QStringLiteral("--to"), kept,
                         QStringLiteral("--keep-settings")})
                     .rc,
                 0);
        QCOMPARE(runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path, QStringLiteral("--to"), reset}).rc,
                 0);
        QCOMPARE(scalar(kept, QStringLiteral("SELECT COUNT(*) FROM tblSettings")), QStringLiteral("2"));
        QCOMPARE(scalar(reset, QStringLiteral("SELECT COUNT(*) FROM tblSettings")), QStringLiteral("1"));
        QCOMPARE(scalar(reset, QStringLiteral("SELECT COUNT(*) FROM tblAd")), QStringLiteral("0"));
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM tblAd")), QStringLiteral("2"));

        Run r = runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path, QStringLiteral("--to"), m_path});
        QCOMPARE(r.rc, 1);
        QCOMPARE(runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path}).rc, 2);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestDbCommands)
#include "tst_dbcommands.moc"
