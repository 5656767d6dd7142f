// The address "Подключиться к серверу..." makes of its fields.
#include "app/ServerDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Checks how the dialog turns its fields into a PostgreSQL connection URI and when it lets the
// user accept. The table-driven test calls the static addressOf directly, without a dialog. The
// other test works through the real widgets, so it also covers the fields' starting values and the
// state of the OK button.
class TestServerDialog : public QObject
{
    Q_OBJECT
private slots:
    void addressOfTheFields_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("address");
        QTest::newRow("usual port left out") << "srv" << 5432 << "ads"
                                             << "anna" << false << "postgresql://anna@srv/ads";
        // 5432 is dropped from the address, while 6543 has to appear; the TLS flag becomes the
        // sslmode query.
        QTest::newRow("other port, TLS required")
            << "10.0.0.5" << 6543 << "ads"
            << "anna" << true << "postgresql://anna@10.0.0.5:6543/ads?sslmode=require";
        QTest::newRow("no user: libpq's default") << "srv" << 5432 << "ads"
                                                  << "" << false << "postgresql://srv/ads";
        // A raw @ in the user name would be read as the start of the host, so it becomes %40. The
        // database name is encoded as UTF-8 bytes, with the space as %20.
        QTest::newRow("names are encoded")
            << "srv" << 5432 << "авто база"
            << "a@b" << false << "postgresql://a%40b@srv/%D0%B0%D0%B2%D1%82%D0%BE%20%D0%B1%D0%B0%D0%B7%D0%B0";
        // Without the brackets the colons of ::1 could not be told from the one before a port.
        QTest::newRow("IPv6 server") << "::1" << 5432 << "ads"
                                     << "anna" << false << "postgresql://anna@[::1]/ads";
        // Two spaces count as no database, and the result is an empty string, not an address
        // lacking its last part.
        QTest::newRow("no database, no address") << "srv" << 5432 << "  "
                                                 << "anna" << false << "";
    }
    void addressOfTheFields()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(bool, tls);
        QFETCH(QString, address);
        QCOMPARE(ServerDialog::addressOf(host, port, database, user, tls), address);
    }

    void connectNeedsADatabase()
    {
        ServerDialog dialog;
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(!ok->isEnabled());
        dialog.findChild<QLineEdit*>(QStringLiteral("txtDatabase"))->setText(QStringLiteral("ads"));
        QVERIFY(ok->isEnabled());
        // The user field's starting value is left open: with a user the address ends in
        // @localhost/ads, without one it must match in full. Either way the host starts as
        // localhost and the port is left out.
        QVERIFY(dialog.address().endsWith(QLatin1String("@localhost/ads")) ||
                dialog.address() == QLatin1String("postgresql://localhost/ads"));
    }
};

QTEST_MAIN(TestServerDialog)
#include "tst_serverdialog.moc"
