#pragma once

#include "interaction/UserIo.h"

#include <QQueue>
#include <QStringList>

#include <functional>

// A user for tests: answers questions and file choosers from queues the test
// fills, and records everything shown. Installs itself on construction and
// puts the quiet default back when destroyed.
class ScriptedUserIo : public UserIo
{
public:
    ScriptedUserIo();
    ~ScriptedUserIo() override;

    // Next answers, used in order. An unanswered question gets No and an
    // unanswered chooser gets "" (cancel); both are recorded in unexpected.
    QQueue<bool> answers;
    QQueue<QString> fileNames;
    // Passwords to give when asked; every request is recorded in passwordRequests.
    QQueue<QString> passwords;
    QStringList passwordRequests;

    QStringList statusHistory; // every text put on the status line
    QStringList questions;     // with their default: "text [default Yes]" / "[default No]"
    QStringList notices;
    QStringList errors;
    QStringList unexpected;
    QString databasePanel;
    bool visible = false;
    bool busy = false;
    int gridOpened = 0;
    int gridClosed = 0;
    // Runs QCoreApplication::processEvents when true (web tests need it).
    bool runEvents = true;
    // Waits for long work on its thread with events running, as the window.
    bool waitsWithEvents = false;
    // Called with each text put on the status line (a test acts at a moment of a run).
    std::function<void(const QString&)> onStatus;

    QString statusText() const override { return m_status; }
    void setStatusText(const QString& text) override;
    bool statusBold() const override { return m_bold; }
    void setStatusBold(bool bold) override { m_bold = bold; }
    bool mainWindowVisible() const override { return visible; }
    void setDatabasePanel(const QString& text) override { databasePanel = text; }
    bool ask(const QString& text, bool defaultYes) override;
    void notify(const QString& text) override { notices << text; }
    void errorBox(const QString& text) override { errors << text; }
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString askPassword(const QString& text) override
    {
        passwordRequests << text;
        return passwords.isEmpty() ? QString() : passwords.dequeue();
    }
    void setBusy(bool on) override { busy = on; }
    void processEvents() override;
    bool turnsEventLoop() const override { return waitsWithEvents; }
    void openGrid() override { ++gridOpened; }
    void closeGrid() override { ++gridClosed; }

private:
    QString m_status;
    bool m_bold = false;
};
