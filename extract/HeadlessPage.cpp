#include "extract/HeadlessPage.h"

#include "db/UserSettings.h"

#include <QEventLoop>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <optional>

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;
constexpr qint64 kDefaultMaxPageMegabytes = 50;
const QString kBoundScriptName = QStringLiteral("karvista-size-bound");

// Counts what the page's document takes in as the parser adds it, in bytes
// of the page's encoding (UTF-8 counted as such, a one-byte encoding a byte
// a character), tags and attributes included, and stops the page once the
// count passes the bound. It runs in the program's own world: the page's
// scripts can neither see nor undo it.
QString sizeBoundScript(qint64 maxBytes)
{
    return QStringLiteral(R"JS((function () {
  const limit = %1;
  const encoder = new TextEncoder();
  let buffer = new Uint8Array(1 << 16);
  let utf8 = true, size = 0, last = null, counted = 0, over = false;
  const textBytes = (t) => {
    if (!utf8) return t.length;
    if (buffer.length < 3 * t.length) buffer = new Uint8Array(3 * t.length);
    return encoder.encodeInto(t, buffer).written;
  };
  const add = (n) => {
    if (n.nodeType === Node.ELEMENT_NODE) {
      size += 2 * n.localName.length + 5;
      for (const a of n.attributes) size += a.name.length + textBytes(a.value) + 4;
    } else if (typeof n.data === 'string') {
      size += textBytes(n.data);
      if (n.nodeType === Node.TEXT_NODE) { last = n; counted = n.length; }
    }
  };
  const observer = new MutationObserver((records) => {
    utf8 = /^utf-?8$/i.test(document.characterSet);
    // The parser may add to the text it added last.
    if (last && last.length > counted) { size += textBytes(last.data.substring(counted)); counted = last.length; }
    for (const r of records) {
      for (const n of r.addedNodes) {
        add(n);
        // What a script added as a whole (the parser adds one node at a time).
        if (n.firstChild) {
          const walker = document.createTreeWalker(n, NodeFilter.SHOW_ALL);
          for (let d = walker.nextNode(); d; d = walker.nextNode()) add(d);
        }
      }
    }
    if (size > limit && !over) {
      over = true;
      observer.disconnect();
      window.stop();
    }
  });
  observer.observe(document, {childList: true, subtree: true});
  window.karvistaPageTooBig = () => over;
})();)JS")
        .arg(maxBytes);
}

} // namespace

qint64 maxPageBytes()
{
    bool ok = false;
    const qint64 megabytes =
        UserSettings::instance()
            .value(QStringLiteral("Settings"), QStringLiteral("MaxPageMB"), QString::number(kDefaultMaxPageMegabytes))
            .trimmed()
            .toLongLong(&ok);
    return (ok && megabytes >= 1 ? megabytes : kDefaultMaxPageMegabytes) * kMegabyte;
}

QString pageTooBigText(qint64 maxBytes)
{
    const qint64 megabytes = maxBytes / kMegabyte;
    const QString size = megabytes >= 1 ? QString::number(megabytes) + QStringLiteral(" МБ")
                                        : QString::number(maxBytes) + QStringLiteral(" байт");
    return QStringLiteral("Страница больше ") + size + QStringLiteral(": чтение остановлено.");
}

HeadlessPage::HeadlessPage(QWebEngineProfile* profile, QObject* parent)
    : QObject(parent), m_profile(profile), m_maxBytes(maxPageBytes())
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_waiting)
            end(Result::TimedOut);
    });
    renew();
}

HeadlessPage::~HeadlessPage()
{
    ++m_generation;
    m_waiting = false;
    delete m_page; // before the profile goes
}

void HeadlessPage::renew()
{
    if (m_page) {
        QWebEnginePage* old = m_page;
        disconnect(old, nullptr, this, nullptr);
        old->triggerAction(QWebEnginePage::Stop);
        old->deleteLater(); // its own signal may be on the stack
    }
    m_page = new QWebEnginePage(m_profile, this);
    m_used = false;
    connect(m_page, &QWebEnginePage::loadFinished, this, &HeadlessPage::loaded);
    emit pageReplaced(m_page);
}

void HeadlessPage::startWaiting()
{
    ++m_generation;
    m_waiting = true;
    m_timeout.start(m_timeoutMs);
}

void HeadlessPage::load(const QUrl& url)
{
    if (m_used)
        renew();
    m_used = true;
    // The bound as it is now, for every document this page shows.
    QWebEngineScriptCollection& scripts = m_page->scripts();
    for (const QWebEngineScript& old : scripts.find(kBoundScriptName))
        scripts.remove(old);
    QWebEngineScript bound;
    bound.setName(kBoundScriptName);
    bound.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bound.setWorldId(QWebEngineScript::ApplicationWorld);
    bound.setRunsOnSubFrames(false);
    bound.setSourceCode(sizeBoundScript(m_maxBytes));
    scripts.insert(bound);
    startWaiting();
    if (!isReadableAddress(url)) {
        const int generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation && m_waiting)
                end(Result::Failed);
        });
        return;
    }
    m_page->load(url);
}

bool HeadlessPage::follow(const std::function<bool()>& trigger)
{
    m_used = true;
    startWaiting();
    const int generation = m_generation;
    if (!trigger() && generation == m_generation && m_waiting) {
        m_waiting = false;
        m_timeout.stop();
        return false;
    }
    return true;
}

HeadlessPage::Result HeadlessPage::loadAndWait(const QUrl& url)
{
    return waitFor([this, &url] {
        load(url);
        return true;
    });
}

HeadlessPage::Result HeadlessPage::followAndWait(const std::function<bool()>& trigger)
{
    return waitFor([this, &trigger] { return follow(trigger); });
}

HeadlessPage::Result HeadlessPage::waitFor(const std::function<bool()>& trigger)
{
    std::optional<Result> result;
    QEventLoop loop;
    const auto connection = connect(this, &HeadlessPage::finished, &loop, [&](Result r) {
        result = r;
        loop.quit();
    });
    const bool started = trigger();
    if (started && !result)
        loop.exec();
    disconnect(connection);
    return result.value_or(Result::Failed);
}

void HeadlessPage::stop()
{
    ++m_generation;
    m_waiting = false;
    m_timeout.stop();
    m_page->triggerAction(QWebEnginePage::Stop);
}

void HeadlessPage::loaded(bool ok)
{
    if (!m_waiting)
        return;
    // A failed load may be followed by the one that takes its place.
    if (!ok && m_page->isLoading())
        return;
    // Whether the page was stopped for its size is asked once control is
    // back in the event loop: inside the browser's signal it would not answer.
    const int generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, ok] {
        if (generation != m_generation || !m_waiting)
            return;
        m_page->runJavaScript(QStringLiteral("typeof karvistaPageTooBig === 'function' && karvistaPageTooBig()"),
                              QWebEngineScript::ApplicationWorld, [this, generation, ok](const QVariant& tooBig) {
                                  if (generation != m_generation || !m_waiting)
                                      return;
                                  end(tooBig.toBool() ? Result::TooBig : ok ? Result::Loaded : Result::Failed);
                              });
    });
}

void HeadlessPage::end(Result result)
{
    ++m_generation;
    m_waiting = false;
    m_timeout.stop();
    // What a page stopped half read holds goes now, not at the next load.
    if (result == Result::TimedOut || result == Result::TooBig)
        renew();
    emit finished(result);
}
