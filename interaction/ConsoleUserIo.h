#pragma once

#include "interaction/UserIo.h"

#include <QString>
#include <QTextStream>

#include <functional>

// The user of the command-line tool: status texts, notices and errors go to
// a stream (a status text only when it changes), questions are answered by a
// rule the command sets (No unless told), the save chooser returns a path
// the command was given. Progress on a terminal is one line updated in
// place (a bar, the percent and the time left); into a pipe or a file it is
// a line at most every 10 % or 10 seconds. Every message ends its line.
class ConsoleUserIo : public UserIo
{
public:
    explicit ConsoleUserIo(QTextStream& err);
    ~ConsoleUserIo() override;

    std::function<bool(const QString& question)> answer;
    // Whether err is shown on a terminal (found out from its device; tests set it).
    bool terminal = false;
    // Milliseconds on a monotonic clock (tests replace it).
    std::function<qint64()> clock;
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
    void setProgress(const QString& text, double share) override;
    bool runsEvents() const override { return false; }

private:
    // A progress line left open on the terminal is ended before anything else is written.
    void endProgressLine();

    QTextStream& m_err;
    QString m_status;
    bool m_lineOpen = false;   // the terminal's progress line awaits its end
    qsizetype m_lineWidth = 0; // characters of that line, to blank what a shorter one leaves
    QString m_progressText;    // the progress shown, and when and at what share it began and was last written
    qint64 m_progressStart = 0;
    qint64 m_lastWritten = 0;
    long long m_lastPercent = -1;
};
