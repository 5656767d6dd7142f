// The CSV export: the file read back byte for byte, quoting, selection and
// order, encoding, and failures that leave an existing file alone.
#include "browser/AdRows.h"
#include "browser/CsvExport.h"
#include "AdTestDb.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Accepts limit bytes, then fails every write.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 limit) : m_left(limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        if (len > m_left) {
            setErrorString(QStringLiteral("disk full"));
            return -1;
        }
        m_left -= len;
        return len;
    }

private:
    qint64 m_left;
};

QList<OutColumn> columns()
{
    return {{QStringLiteral("ID"), QStringLiteral("ID"), CellFormat::Number},
            {QStringLiteral("Марка авто"), QStringLiteral("Model"), CellFormat::Text},
            {QStringLiteral("Цена"), QStringLiteral("Price"), CellFormat::Number},
            {QStringLiteral("Дата публикации"), QStringLiteral("PubDate"), CellFormat::Date},
            {QStringLiteral("Металлик"), QStringLiteral("Metallic"), CellFormat::YesNo},
            {QStringLiteral("Время извлечения"), QStringLiteral("AddTime"), CellFormat::DateTime}};
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;

private slots:
    void init()
    {
        m_db = adtestdb::open(m_dir.filePath(QStringLiteral("ads.sqlite")), QStringLiteral("export"));
        QVERIFY(adtestdb::create(m_db, {
            QStringLiteral("'ВАЗ 2106 \"жигули\"', 'Изрук', '2004-05-01', 'ВАЗ 2106', 1500.5, 1995, -1, '', "
                           "'2004-05-02 10:30:00'"),
            QStringLiteral("'Ока', 'Шанс', NULL, 'Ока, белая', 900, 2001, 0, NULL, NULL"),
            QStringLiteral("'Волга', 'Изрук', '2004-04-30', 'ГАЗ 3110', 150000, 2003, 0, NULL, NULL"),
        }));
    }
    void cleanup()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("export"));
        QFile::remove(m_dir.filePath(QStringLiteral("ads.sqlite")));
    }

    void line_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QByteArray("\"a\", \"b\"\r\n");
        QTest::newRow("quote inside value doubled")
            << QStringList{QStringLiteral("12\" диск")} << QByteArray("\"12\"\" диск\"\r\n");
        QTest::newRow("comma and line break stay inside the quotes")
            << QStringList{QStringLiteral("x, y\nz"), QString()} << QByteArray("\"x, y\nz\", \"\"\r\n");
    }
    void line()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, line);
        QCOMPARE(CsvWriter::line(fields), line);
    }

    void wholeListInOrder()
    {
        AdQuery q;
        q.columns = columns();
        q.where = QStringLiteral("Price > ?");
        q.whereValues = {1000};
        q.orderBy = QStringLiteral("Price Desc, ID");
        const QString path = m_dir.filePath(QStringLiteral("out.csv"));
        QString error;
        QVERIFY2(ExportAdsCsvFile(path, m_db, q, &error), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray expected = QByteArray("\xEF\xBB\xBF") +
            QStringLiteral("\"ID\", \"Марка авто\", \"Цена\", \"Дата публикации\", \"Металлик\", \"Время извлечения\"\r\n"
                           "\"3\", \"ГАЗ 3110\", \"150000\", \"30.04.2004\", \"Нет\", \"\"\r\n"
                           "\"1\", \"ВАЗ 2106\", \"1500.5\", \"01.05.2004\", \"Да\", \"02.05.2004 10:30\"\r\n")
                .toUtf8();
        QCOMPARE(f.readAll(), expected);
    }

    void selectionKeepsListOrder()
    {
        AdQuery q;
        q.columns = {columns().at(0), columns().at(1)};
        q.orderBy = QStringLiteral("Model, ID");
        q.ids = {3, 2};
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        QString error;
        QVERIFY2(ExportAdsCsv(&buf, m_db, q, &error), qPrintable(error));
        const QStringList lines = QString::fromUtf8(buf.data().mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines, (QStringList{QStringLiteral("\"ID\", \"Марка авто\""), QStringLiteral("\"3\", \"ГАЗ 3110\""),
                                     QStringLiteral("\"2\", \"Ока, белая\""), QString()}));
    }

    void failedWriteLeavesOldFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("old.csv"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        AdQuery q;
        q.columns = columns();
        q.where = QStringLiteral("NoSuchColumn = 1");
        QString error;
        QVERIFY(!ExportAdsCsvFile(path, m_db, q, &error));
        QVERIFY(!error.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));

        FailingDevice dev(40);
        error.clear();
        q.where.clear();
        QVERIFY(!ExportAdsCsv(&dev, m_db, q, &error));
        QCOMPARE(error, QStringLiteral("disk full"));
    }
};

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
