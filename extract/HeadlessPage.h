#pragma once

#include "extract/PageAddress.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QWebEnginePage;
class QWebEngineProfile;

// The bound on the size of a page read without a window: the setting
// "Settings"/"MaxPageMB" in megabytes (whole, at least 1), 50 unless set.
qint64 maxPageBytes();
// "Страница больше 50 МБ: чтение остановлено."
QString pageTooBigText(qint64 maxBytes);

// A browser page that nobody sees, for the import and the watches: loads an
// address or follows a click, one at a time, with a time limit and a bound
// on the page's size. Each address is loaded in a new page, so that nothing
// of the one before (a load still on its way, a page stopped half read)
// reaches it; a page that failed is let go at once with what it held. A
// page whose answer grows past the bound is stopped as it comes (its text
// and markup counted in bytes of its encoding) and reported as too big.
class HeadlessPage : public QObject
{
    Q_OBJECT
public:
    enum class Result { Loaded, Failed, TimedOut, TooBig };
    Q_ENUM(Result)

    // profile: not owned, outlives the object.
    explicit HeadlessPage(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~HeadlessPage() override;

    // The page shown; a new one after each load() and after a failure (see pageReplaced).
    QWebEnginePage* page() const { return m_page; }
    // How long a page may take (60 s unless set) and how big it may be (maxPageBytes() unless set).
    void setLoadTimeout(int ms) { m_timeoutMs = ms; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    qint64 maxBytes() const { return m_maxBytes; }

    // Loads url in a new page; finished follows once, also for an address
    // isReadableAddress refuses (Failed, in the next turn of the event loop).
    void load(const QUrl& url);
    // Waits for the page that trigger brings (a click on the page shown);
    // finished follows once. False, with no finished, when trigger says it
    // did nothing.
    bool follow(const std::function<bool()>& trigger);
    // The same, waiting in a nested event loop for the result.
    Result loadAndWait(const QUrl& url);
    Result followAndWait(const std::function<bool()>& trigger);
    // Gives up the load under way: it is stopped and no finished comes.
    void stop();
    bool isWaiting() const { return m_waiting; }

signals:
    void finished(HeadlessPage::Result result);
    // A new page took the place of the one before (which is deleted later).
    void pageReplaced(QWebEnginePage* page);

private:
    // Runs trigger (which starts a wait) and waits for finished; Failed when trigger started none.
    Result waitFor(const std::function<bool()>& trigger);
    void renew();
    void startWaiting();
    void loaded(bool ok);
    void end(Result result);

    QWebEngineProfile* m_profile;
    QWebEnginePage* m_page = nullptr;
    QTimer m_timeout;
    int m_timeoutMs = 60000;
    qint64 m_maxBytes;
    bool m_waiting = false;
    bool m_used = false;  // the page shown has been given an address: the next gets a new one
    int m_generation = 0; // bumped for each wait: late answers of an earlier one are dropped
};
