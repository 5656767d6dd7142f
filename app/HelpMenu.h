#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

class QMenuBar;
class QWidget;

// Whether the desktop has something that shows a web page handed to it (the
// help, the About box's links); without one they open in the program itself.
bool pageLauncherAvailable();

// The main window's "?" menu: the help page and the About box.
class HelpMenu : public QObject
{
    Q_OBJECT
public:
    // helpPage: the help page's file; showInProgram: shows a page in the
    // program's own browser when the desktop cannot (false when it may not now).
    HelpMenu(QMenuBar* bar, QWidget* window, std::function<QString()> helpPage,
             std::function<void(const QUrl&)> showInProgram);

    // How the help page is handed to the desktop (tests replace it); false
    // when no launcher could open it.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    void showHelp();
    void showAbout();

private:
    QWidget* m_window;
    std::function<QString()> m_helpPage;
    std::function<void(const QUrl&)> m_showInProgram;
    std::function<bool(const QUrl&)> m_openUrl;
};
