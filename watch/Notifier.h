#pragma once

#include <QObject>
#include <QString>

// Tells the user something while the window may be hidden or behind
// others; activated follows when the user clicks the message.
class Notifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void show(const QString& text) = 0;

signals:
    void activated();
};
