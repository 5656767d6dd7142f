#pragma once

#include <QString>

// The one way the logic below the window (database, extraction, the grid's
// models) reaches the user. The window implements it with real widgets; the
// command-line tool answers on the console; tests give scripted answers and
// record what was shown. Install one with setUserIo; until then a quiet
// implementation that answers No is in place.
class UserIo
{
public:
    virtual ~UserIo() = default;

    // The status line: its text exactly as it was set, its bold flag, and
    // whether the main window is visible (showStatus types only then).
    virtual QString statusText() const = 0;
    virtual void setStatusText(const QString& text) = 0;
    virtual bool statusBold() const = 0;
    virtual void setStatusBold(bool bold) = 0;
    virtual bool mainWindowVisible() const = 0;
    // The second status panel: the full path of the open database.
    virtual void setDatabasePanel(const QString& text) = 0;

    // A question with Yes and No; defaultYes chooses the preselected button.
    // Returns true for Yes.
    virtual bool ask(const QString& text, bool defaultYes) = 0;
    // A notice with the information icon and OK.
    virtual void notify(const QString& text) = 0;
    // The error box (error icon, OK) with its full text.
    virtual void errorBox(const QString& text) = 0;
    // Asks for a password (shown as dots); "" when refused or when there is
    // no one to ask (the default).
    virtual QString askPassword(const QString& /*text*/) { return QString(); }
    // File choosers; an empty result means the user cancelled.
    virtual QString openFileName(const QString& title, const QString& folder, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& folder, const QString& filter) = 0;
    // A save chooser offering several formats: *selectedFilter receives the
    // entry of filter the user chose (left empty where that cannot be told;
    // the caller then goes by the file's extension).
    virtual QString saveFileNameWithFormat(const QString& title, const QString& folder, const QString& filter,
                                           QString* selectedFilter)
    {
        if (selectedFilter)
            selectedFilter->clear();
        return saveFileName(title, folder, filter);
    }

    // The hourglass pointer on or off.
    virtual void setBusy(bool busy) = 0;
    // Lets pending window events run once.
    virtual void processEvents() = 0;
    // Whether processEvents can run window events, and with them a user's
    // edit, between two steps of long work.
    virtual bool runsEvents() const { return true; }
    // Whether long work waits for a thread of its own with the window's
    // events running (waitTurn once between looks) rather than on this
    // thread with none.
    virtual bool turnsEventLoop() const { return false; }
    virtual void waitTurn() { processEvents(); }

    // How far long work has got: text (what is done) and share (0 to 1).
    // The window puts "text (N%)" on the status line; a terminal shows a bar.
    virtual void setProgress(const QString& text, double share);

    // The ad browser, opened on a connection and closed before it closes.
    // No-ops until the window supplies them.
    virtual void openGrid() {}
    virtual void closeGrid() {}
};

// The installed implementation; never null.
UserIo& userIo();
// Installs io (not owned; null puts the quiet default back).
void setUserIo(UserIo* io);

// Answers No, keeps the status text, shows nothing. For code paths that run
// with no one to ask.
class QuietUserIo : public UserIo
{
public:
    // eventsWhileWaiting: long work lets the window's events run while it
    // waits for its thread (see turnsEventLoop), though nothing is shown.
    explicit QuietUserIo(bool eventsWhileWaiting = false) : m_eventsWhileWaiting(eventsWhileWaiting) {}
    QString statusText() const override { return m_status; }
    void setStatusText(const QString& text) override { m_status = text; }
    bool statusBold() const override { return m_bold; }
    void setStatusBold(bool bold) override { m_bold = bold; }
    bool mainWindowVisible() const override { return false; }
    void setDatabasePanel(const QString&) override {}
    bool ask(const QString&, bool) override { return false; }
    void notify(const QString&) override {}
    void errorBox(const QString&) override {}
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    void setBusy(bool) override {}
    void processEvents() override {}
    bool runsEvents() const override { return false; }
    bool turnsEventLoop() const override { return m_eventsWhileWaiting; }
    void waitTurn() override;

private:
    bool m_eventsWhileWaiting = false;
    QString m_status;
    bool m_bold = false;
};

// Puts a QuietUserIo in place for its lifetime and then the one before
// back: work the user did not ask for (a watch storing in the background)
// leaves the status line and the pointer alone and lets no window event run,
// unless eventsWhileWaiting: then they run while it waits for a thread.
class QuietUserIoScope
{
public:
    explicit QuietUserIoScope(bool eventsWhileWaiting = false) : m_quiet(eventsWhileWaiting), m_previous(&userIo())
    {
        setUserIo(&m_quiet);
    }
    ~QuietUserIoScope() { setUserIo(m_previous); }
    QuietUserIoScope(const QuietUserIoScope&) = delete;
    QuietUserIoScope& operator=(const QuietUserIoScope&) = delete;

private:
    QuietUserIo m_quiet;
    UserIo* m_previous;
};
