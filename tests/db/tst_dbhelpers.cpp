// The value, literal, path, text-file and settings helpers.
#include "analysis/KvError.h"
#include "db/FileFunctions.h"
#include "db/SqlHelpers.h"
#include "db/UserSettings.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlField>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestDbHelpers : public QObject
{
    Q_OBJECT
private slots:
    void quotesTextLiterals_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QVariant(QStringLiteral("abc")) << "'abc'";
        QTest::newRow("null") << QVariant() << "''";
        QTest::newRow("apostrophe doubled") << QVariant(QStringLiteral("O'Neil")) << "'O''Neil'";
        QTest::newRow("both quotes kept") << QVariant(QStringLiteral("It's a \"deal\"")) << "'It''s a \"deal\"'";
        QTest::newRow("number") << QVariant(12.5) << "'12.5'";
    }
    void quotesTextLiterals()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(sqlText(value), expected);
    }

    void quotesNames()
    {
        QCOMPARE(sqlName(QStringLiteral("UDF1")), QStringLiteral("\"UDF1\""));
        QCOMPARE(sqlName(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    }

    void readsDates_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateTime");
        QTest::newRow("QDateTime") << QVariant(QDateTime(QDate(2004, 3, 7), QTime(9, 5, 3))) << "#2004-03-07#"
                                   << "#2004-03-07 09:05:03#";
        QTest::newRow("Russian text") << QVariant(QStringLiteral("7.3.2004")) << "#2004-03-07#"
                                      << "#2004-03-07 00:00:00#";
        QTest::newRow("ISO text with time") << QVariant(QStringLiteral("2004-03-07 9:05")) << "#2004-03-07#"
                                            << "#2004-03-07 09:05:00#";
        QTest::newRow("two-digit year 29") << QVariant(QStringLiteral("01.02.29")) << "#2029-02-01#"
                                           << "#2029-02-01 00:00:00#";
        QTest::newRow("two-digit year 30") << QVariant(QStringLiteral("01.02.30")) << "#1930-02-01#"
                                           << "#1930-02-01 00:00:00#";
        QTest::newRow("not a date") << QVariant(QStringLiteral("вчера")) << ""
                                    << "";
        QTest::newRow("impossible day") << QVariant(QStringLiteral("31.02.2004")) << ""
                                        << "";
        QTest::newRow("null") << QVariant() << ""
                              << "";
    }
    void readsDates()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, date);
        QFETCH(QString, dateTime);
        QCOMPARE(sqlDate(value, QStringLiteral("#")), date);
        QCOMPARE(sqlDateTime(value, QStringLiteral("#")), dateTime);
    }

    void nzAndHasField()
    {
        QCOMPARE(textOrDefault(QVariant(), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(textOrDefault(QString(), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(textOrDefault(QStringLiteral("v"), QStringLiteral("d")), QStringLiteral("v"));
        QCOMPARE(textOrDefault(0, QStringLiteral("d")), QStringLiteral("0"));
        QSqlRecord record;
        record.append(QSqlField(QStringLiteral("Phone1")));
        QVERIFY(hasField(record, QStringLiteral("Phone1")));
        QVERIFY(!hasField(record, QStringLiteral("phone1")));
    }

    void paths()
    {
        const QString s = QDir::separator();
        QString folder = s + QStringLiteral("data");
        QCOMPARE(joinPath(folder, QStringLiteral("ads.sqlite")),
                 s + QStringLiteral("data") + s + QStringLiteral("ads.sqlite"));
        QCOMPARE(folder, s + QStringLiteral("data") + s);
        QString empty;
        QCOMPARE(joinPath(empty, QStringLiteral("x")), s + QStringLiteral("x"));
        const QString path = s + QStringLiteral("data") + s + QStringLiteral("ads.2004.sqlite");
        QCOMPARE(fileNameOfPath(path, false), QStringLiteral("ads"));
        QCOMPARE(fileNameOfPath(path, true), QStringLiteral("ads.2004.sqlite"));
        QCOMPARE(fileNameOfPath(QStringLiteral("ads.sqlite"), true), QString());
        QCOMPARE(folderOfPath(path), s + QStringLiteral("data") + s);
        QCOMPARE(folderOfPath(QStringLiteral("ads.sqlite")), QStringLiteral("ads.sqlite"));
    }

    void readsLinesOfAnyEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("replaced");
        const QByteArray vaz = "\xD0\x92\xD0\x90\xD0\x97";  // "ВАЗ" in UTF-8
        const QByteArray year = " 1995 \xD0\xB3.\xD0\xB2."; // " 1995 г.в."
        const QString vazYear = QStringLiteral("ВАЗ 1995 г.в.");
        QTest::newRow("empty file") << QByteArray() << QStringList() << 0;
        QTest::newRow("UTF-8 with BOM, CR LF") << QByteArray("\xEF\xBB\xBF" + vaz + "\r\nb\r\n")
                                               << QStringList{QStringLiteral("ВАЗ"), QStringLiteral("b")} << 0;
        QTest::newRow("Windows-1251, LF and CR")
            << QByteArray("\xC2\xC0\xC7 \xB9\xA8\nx\ry")
            << QStringList{QStringLiteral("ВАЗ №Ё"), QStringLiteral("x"), QStringLiteral("y")} << 0;
        QTest::newRow("empty lines kept") << QByteArray("a\n\nb") << QStringList{"a", "", "b"} << 0;
        // A few bad bytes: UTF-8 still, each bad byte replaced, the lines counted.
        QTest::newRow("UTF-8 with bad bytes")
            << QByteArray(vaz + year + "\r\n" + vaz + "\xFF" + year + "\x80\r\n" + vaz + "\xC0\r\n\xFE")
            << QStringList{vazYear, QStringLiteral("ВАЗ\uFFFD 1995 г.в.\uFFFD"), QStringLiteral("ВАЗ\uFFFD"),
                           QStringLiteral("\uFFFD")}
            << 3;
        // Windows-1251 throughout, one line of which happens to be valid UTF-8
        // ("Р№" gives "й"): read as Windows-1251 entire.
        QByteArray cp1251;
        QStringList cp1251Lines;
        for (int i = 0; i < 9; ++i) {
            cp1251 += "\xC2\xC0\xC7 2107, 1995 \xE3.\xE2.\r\n";
            cp1251Lines << QStringLiteral("ВАЗ 2107, 1995 г.в.");
        }
        QTest::newRow("Windows-1251 with a line valid as UTF-8")
            << QByteArray(cp1251 + "\xD0\xB9 5\r\n") << (QStringList(cp1251Lines) << QStringLiteral("Р№ 5")) << 0;
        // Lines of a single high byte fit either reading: the file's others decide.
        QTest::newRow("Windows-1251, lines of one high byte")
            << QByteArray("\xB9 5\n\xB9 6\n\xC2\xC0\xC7 2107\n\xAB\xF1\xF0\xEE\xF7\xED\xEE\xBB\n")
            << QStringList{QStringLiteral("№ 5"), QStringLiteral("№ 6"), QStringLiteral("ВАЗ 2107"),
                           QStringLiteral("«срочно»")}
            << 0;
        // UTF-8 lines, a damaged one and one of Windows-1251 (pasted from an
        // older file): each line read as it is.
        QTest::newRow("mixed") << QByteArray(vaz + year + "\n" + vaz + year + "\n\xC2\xC0\xC7 2107, \xE3.\xE2.\n" +
                                             vaz + "\xFF" + year + "\n" + vaz + "\n")
                               << QStringList{vazYear, vazYear, QStringLiteral("ВАЗ 2107, г.в."),
                                              QStringLiteral("ВАЗ\uFFFD 1995 г.в."), QStringLiteral("ВАЗ")}
                               << 1;
    }
    void readsLinesOfAnyEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(int, replaced);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("t.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const DecodedLines read = readTextLines(f.fileName());
        QCOMPARE(read.lines, lines);
        QCOMPARE(read.replacedLines, replaced);
        QCOMPARE(readLines(f.fileName()), lines);
        // The whole text decodes alike, line ends kept.
        QCOMPARE(decodeText(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))).mid(0, lines.size()), lines);
    }

    void readLinesMissingFile()
    {
        QVERIFY_THROWS_EXCEPTION(KvError, readLines(QStringLiteral("/nonexistent/file.txt")));
    }

    void userSettings()
    {
        QTemporaryDir dir;
        UserSettings& s = UserSettings::instance();
        s.setFile(dir.filePath(QStringLiteral("k.ini")));
        QVERIFY(!s.contains(UserSettings::Key::CurrentDb));
        // Nothing has been stored yet, so this is the key's built-in default; the next line shows
        // a default passed by the caller.
        QCOMPARE(s.get(UserSettings::Key::WindowPlacement), QStringLiteral("1"));
        QCOMPARE(s.get(UserSettings::Key::FilterWidth, QStringLiteral("2400")), QStringLiteral("2400"));
        QSignalSpy spy(&s, &UserSettings::changed);
        s.set(UserSettings::Key::CurrentDb, QStringLiteral("/x/Ёлка.sqlite"));
        // Setting the same value again must not emit changed, so the spy counts one signal for two
        // calls.
        s.set(UserSettings::Key::CurrentDb, QStringLiteral("/x/Ёлка.sqlite"));
        QCOMPARE(spy.count(), 1);
        // A separate QSettings object on the same path checks the group and key under which the
        // value is stored.
        QSettings ini(dir.filePath(QStringLiteral("k.ini")), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("Db/CurrentDb")).toString(), QStringLiteral("/x/Ёлка.sqlite"));
        s.setFile(QString());
    }
};

QTEST_GUILESS_MAIN(TestDbHelpers)
#include "tst_dbhelpers.moc"
