// The desktop notification over a private session bus with a stand-in for
// the desktop's notification service.
#include "app/DesktopNotifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

// Runs a private D-Bus daemon and checks a desktop notifier against a fake notification service
// registered on it. initTestCase starts the daemon and publishes its address in the environment,
// so it must finish before anything opens the session bus. The test case then registers the fake,
// lets the notifier send its text, and sends ActionInvoked signals back to see which of them the
// notifier reports. Both directions need a running event loop, hence the QTRY and wait calls.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
    QStringList actions;
    uint lastId = 0;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString&,
                const QStringList& actionList, const QVariantMap&, int)
    {
        summaries << summary;
        actions = actionList;
        // The first call returns 41 and leaves lastId at 1, so a sender must use the returned id
        // instead of assuming ids start at 1.
        return ++lastId + 40;
    }
};

class TestNotifier : public QObject
{
    Q_OBJECT

    QProcess m_bus;
    QString m_address;

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip here also skips the test functions, since they have no bus to talk to.
        if (daemon.isEmpty())
            QSKIP("no dbus-daemon");
        m_bus.start(daemon,
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(m_bus.waitForStarted());
        // The address line appears only once the daemon has set itself up; reading earlier could
        // give an empty address.
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        // Before the first use of the session bus in this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }
    void cleanupTestCase()
    {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    // The text goes out as the message's summary with a default action; a
    // click on our message (and only ours) is told.
    void showsAndTellsTheClick()
    {
        // A separately named connection to the same daemon lets the fake act as another bus
        // client.
        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        QVERIFY(service.isConnected());
        FakeNotifications fake;
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

        DesktopNotifier notifier;
        QSignalSpy clicked(&notifier, &Notifier::activated);
        const QString text = QStringLiteral("Karvista: 5 новых объявлений — auto.example.ru");
        notifier.show(text);
        QTRY_COMPARE(fake.summaries, QStringList{text});
        QCOMPARE(fake.actions.value(0), QStringLiteral("default"));

        auto invoke = [&](uint id) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                             QStringLiteral("org.freedesktop.Notifications"),
                                                             QStringLiteral("ActionInvoked"));
            signal << id << QStringLiteral("default");
            QVERIFY(service.send(signal));
        };
        invoke(7); // another program's message
        // After one Notify call this is 1 + 40 = 41, the id the notifier was given.
        invoke(fake.lastId + 40);
        QVERIFY(clicked.wait(5000));
        // wait() returns at the first activation, so this pause gives a wrongly reported second
        // one time to be counted.
        QTest::qWait(100);
        QCOMPARE(clicked.size(), 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    }
};

QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
