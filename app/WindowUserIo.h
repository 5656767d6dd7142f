#pragma once

#include "interaction/UserIo.h"

#include <QPointer>

class AdBrowser;
class StatusPanel;
class QWidget;

// The user as the main window meets them: the status line is statusPanel(),
// the database panel databasePanel(), questions and notices are message boxes
// captioned "Karvista", the file choosers are file dialogs. Tests derive from
// it to answer the modal parts themselves.
class WindowUserIo : public UserIo
{
public:
    // window: the main window (visibility, owner of the boxes); statusLine and
    // dbPanel: its two panels; grid: the ad browser. None owned; any may go away first.
    WindowUserIo(QWidget* window, StatusPanel* statusLine, StatusPanel* dbPanel, AdBrowser* grid);
    ~WindowUserIo() override;

    QString statusText() const override;
    void setStatusText(const QString& text) override;
    bool statusBold() const override;
    void setStatusBold(bool bold) override;
    bool mainWindowVisible() const override;
    void setDatabasePanel(const QString& text) override;

    bool ask(const QString& text, bool defaultYes) override;
    void notify(const QString& text) override;
    void errorBox(const QString& text) override;
    QString askPassword(const QString& text) override;
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFileNameWithFormat(const QString& title, const QString& folder, const QString& filter,
                                   QString* selectedFilter) override;

    void setBusy(bool busy) override;
    void processEvents() override;
    bool turnsEventLoop() const override { return true; }

    void openGrid() override;
    void closeGrid() override;

protected:
    QWidget* window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
    QPointer<StatusPanel> m_status;
    QPointer<StatusPanel> m_dbPanel;
    QPointer<AdBrowser> m_grid;
    bool m_busy = false;
};

// The file dialog's filter for filter: "Name (*.a);;Other (*)" passes as it is;
// the pair form "Name (*.a)|*.a|Other|*.*" becomes "Name (*.a);;Other (*.*)".
QString dialogFilter(const QString& filter);
