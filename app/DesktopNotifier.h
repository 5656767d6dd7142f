#pragma once

#include "watch/Notifier.h"

#include <QObject>
#include <QSet>
#include <QString>

class QSystemTrayIcon;

// The desktop's notification service over the session bus, or where there is
// none the tray icon's message.
class DesktopNotifier : public Notifier
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);
    void show(const QString& text) override;

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    bool serviceAvailable() const;
    void showInTray(const QString& text);

    QSet<uint> m_shown; // our messages the service still shows
    QSystemTrayIcon* m_tray = nullptr;
};
