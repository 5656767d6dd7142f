#pragma once

#include "interaction/UserIo.h"

#include <QString>
#include <QTextStream>

#include <functional>

// The user of the command-line tool: status texts, notices and errors go to
// a stream (a status text only when it changes), questions are answered by a
// rule the command sets (No unless told), the save chooser returns a path
// the command was given.
class ConsoleUserIo : public UserIo
{
public:
    explicit ConsoleUserIo(QTextStream& err);
    ~ConsoleUserIo() override;

    std::function<bool(const QString& question)> answer;
    QString fileName;        // what the file choosers return
    bool errorShown = false; // an error box or notice was written

    QString statusText() const override { return m_status; }
    void setStatusText(const QString& text) override;
    bool statusBold() const override { return false; }
    void setStatusBold(bool) override {}
    bool mainWindowVisible() const override { return false; }
    void setDatabasePanel(const QString&) override {}
    bool ask(const QString& text, bool defaultYes) override;
    void notify(const QString& text) override;
    void errorBox(const QString& text) override;
    QString openFileName(const QString&, const QString&, const QString&) override { return fileName; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return fileName; }
    void setBusy(bool) override {}
    void processEvents() override {}
    bool runsEvents() const override { return false; }

private:
    QTextStream& m_err;
    QString m_status;
};
