/*
 * Shows a text through the session bus's notification service and reports a click on it as
 * activated(). Where the service is not found or answers with an error, the same text goes to the
 * tray icon. show() does not wait for the Notify call; its reply brings an id that is kept in
 * m_shown, so that actionInvoked() can tell our messages and notificationClosed() can drop them.
 */
#include "app/DesktopNotifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {

// Serves below as the interface name as well as the service name.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : Notifier(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slots are named as text, so their parameter types have to match the signals' D-Bus
        // signatures, "us" and "uu"; the compiler does not check this.
        bus.connect(Service, Path, Service, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
        bus.connect(Service, Path, Service, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
    }
}

// Asked anew for each message, so a service that comes or goes while the program runs is noticed.
bool DesktopNotifier::serviceAvailable() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // A service the bus can start counts as well as one that runs.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return bus.interface()->isServiceRegistered(Service).value() ||
           (activatable.isValid() && activatable.value().contains(Service));
}

void DesktopNotifier::show(const QString& text)
{
    if (!serviceAvailable()) {
        showInTray(text);
        return;
    }
    // Notify takes its arguments by position and exact D-Bus type, hence uint(0) and int(-1): 0
    // replaces no earlier notification, -1 leaves the display time to the service.
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("karvista"));
    // The whole text is the summary; the default action is a click on it.
    call << QStringLiteral("Karvista") << uint(0) << QStringLiteral("karvista") << text << QString()
         << QStringList{QStringLiteral("default"), QStringLiteral("Открыть")} << hints << int(-1);
    // Not waited for: a service that is slow to answer never holds the window up.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), this);
    // The text travels with the lambda for the fallback. A call unanswered after 5000 ms also
    // finishes with an error and so ends up in the tray.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, text](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            showInTray(text);
        else
            m_shown.insert(reply.value());
        w->deleteLater();
    });
}

// The service's signals can concern other programs' notifications too; the id tells ours apart.
void DesktopNotifier::actionInvoked(uint id, const QString& action)
{
    if (m_shown.contains(id) && action == QLatin1String("default"))
        emit activated();
}

void DesktopNotifier::notificationClosed(uint id, uint)
{
    m_shown.remove(id);
}

void DesktopNotifier::showInTray(const QString& text)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Made at the first fallback and then kept, so the program has no tray icon as long as the
    // service takes its messages.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        m_tray->setToolTip(QStringLiteral("Karvista"));
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, &Notifier::activated);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain click counts; other reasons, such as the context menu, are ignored.
            if (reason == QSystemTrayIcon::Trigger)
                emit activated();
        });
    }
    m_tray->show();
    m_tray->showMessage(QStringLiteral("Karvista"), text, QSystemTrayIcon::Information, 10000);
}
