#pragma once

#include <QString>
#include <QWidget>

class Extractor;
class QComboBox;
class QLabel;
class QToolButton;
class QWebEngineView;

// One browser tab of the main window: its caption, address box, Go and Start
// buttons and browser. It loads what the address box says and hands the
// page's events and the Start button to the tab's extractor.
class BrowserTab : public QWidget
{
    Q_OBJECT
public:
    enum class Site { Izruk, Chance, AnyPage };

    // name: "Izruk", "Chance" or "URL" (the extractors' tab names);
    // focusOnGo: what takes the focus from the address box when a page is
    // asked for, so that the page's keys do not go to the box.
    BrowserTab(Site site, const QString& name, const QString& caption, QWidget* focusOnGo, QWidget* parent = nullptr);

    Site site() const { return m_site; }
    const QString& name() const { return m_name; }
    QComboBox* addressBox() const { return m_address; }
    QWebEngineView* web() const { return m_web; }
    QToolButton* startButton() const { return m_start; }

    // The tab's extractor (not owned; null for none).
    Extractor* extractor() const { return m_extractor; }
    void setExtractor(Extractor* extractor) { m_extractor = extractor; }

    // buttonStyle 1: start mode; 2: stop mode; anything else keeps the mode.
    void setStartButtonStyle(int buttonStyle, bool enabled);
    bool isStartMode() const;
    // Why no run can store ads now (the open database is read-only); Start
    // stays off in start mode and its tooltip says why. Empty: runs can start.
    void setReadOnlyReason(const QString& why);

    // The text file the any-page tab converted and shows; empty when none.
    QString textFile() const { return m_textFile; }

    // Loads what the address box says (Go, Enter); a text file is converted first.
    void go();
    // The page shown goes to the extractor (the tab was switched to, or
    // Space was pressed); while it loads the line says so.
    void callExtractor(bool tabWasClicked);

    // Not blank: neither empty, about:blank nor the address of nothing.
    static bool isRealAddress(const QString& address);

private:
    void startClicked();
    void downloadBegins();
    void documentComplete(bool ok);

    Site m_site;
    QString m_name;
    QWidget* m_focusOnGo;
    QLabel* m_caption = nullptr;
    QComboBox* m_address = nullptr;
    QToolButton* m_go = nullptr;
    QToolButton* m_start = nullptr;
    QWebEngineView* m_web = nullptr;
    Extractor* m_extractor = nullptr;
    QString m_textFile;
    bool m_startMode = true;
    QString m_readOnlyReason;
};
