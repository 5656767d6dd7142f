/*
 * Runs a script in a page and blocks in a nested event loop until the answer, the time limit or
 * the page's destruction ends it. Both public functions get their script text from PageSnapshot or
 * PageAction, hand it to runScript and use the result only when ok is true.
 */
#include "extract/WebDocument.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

namespace {

// The answer outlives a timed-out wait: the callback may come later.
struct Answer
{
    bool done = false;
    QVariant value;
    QPointer<QEventLoop> loop;
};

QVariant runScript(QWebEnginePage* page, const QString& script, int timeoutMs, bool* ok)
{
    *ok = false;
    if (!page)
        return {};
    // The page may be deleted while the nested loop runs; the guard then turns null and ok stays
    // false.
    QPointer<QWebEnginePage> guard(page);
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant& v) {
        answer->value = v;
        answer->done = true;
        if (answer->loop)
            answer->loop->quit();
    });
    // If the callback has already run, its quit() reached a loop that was not running and had no
    // effect, so exec() would wait out the whole limit.
    if (!answer->done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        loop.exec();
    }
    answer->loop = nullptr;
    *ok = answer->done && guard;
    return answer->value;
}

} // namespace

PageSnapshot takeSnapshot(QWebEnginePage* page, int timeoutMs)
{
    bool ok = false;
    const QVariant result = runScript(page, PageSnapshot::script(), timeoutMs, &ok);
    return ok ? PageSnapshot::fromScriptResult(result) : PageSnapshot();
}

int runActions(QWebEnginePage* page, const QList<PageAction>& actions, int timeoutMs)
{
    if (actions.isEmpty())
        return 0;
    bool ok = false;
    const QVariant result = runScript(page, PageAction::script(actions), timeoutMs, &ok);
    // After a timeout the script may still have run or run later, so 0 does not prove that the
    // page is unchanged.
    return ok ? result.toInt() : 0;
}
