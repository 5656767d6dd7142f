// The browser pieces the extractors rest on: a real page from the fixture
// server, a script in an isolated world reading it, and a click that submits
// a form to the server.
#include "tests/support/FixtureServer.h"
#include "tests/support/WebTestMain.h"

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

// Each test builds its own server, profile and page, so these pass nothing from one test to the
// next.
class TestWebEngine : public QObject
{
    Q_OBJECT

    static QVariant run(QWebEnginePage& page, const QString& script)
    {
        QVariant result;
        // A separate flag is needed because a script may finish without a useful value, so result
        // alone cannot show that it ended.
        bool done = false;
        // runJavaScript returns at once and hands the value to the callback later.
        // ApplicationWorld shares the page's DOM but not its JavaScript globals.
        page.runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        // Waiting runs the event loop, which delivers the callback. After 10 seconds without one
        // the caller gets an invalid variant, which reads as an empty string in its comparison.
        if (!QTest::qWaitFor([&]() { return done; }, 10000))
            qWarning("script timed out");
        return result;
    }

private slots:
    void isolatedScriptReadsAndSubmits()
    {
        FixtureServer server(QStringLiteral(KARVISTA_TEST_DATA "/platform"));
        QVERIFY(server.start());
        // Echoes the submitted field, so the text travels from page to server and back before it
        // is compared.
        server.handle(QStringLiteral("/submit"), [](const FixtureServer::Request& r) {
            return FixtureServer::html("<html><head><meta charset=\"utf-8\"><title>Результаты</title></head><body>"
                                       "<p id=\"q\">" +
                                       r.form.value(QStringLiteral("query")).toUtf8() + "</p></body></html>");
        });

        QWebEngineProfile profile; // off the record: nothing written to the user's folders
        // Declared after the profile so that it is destroyed first: a profile must outlive its
        // pages.
        QWebEnginePage page(&profile);
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(server.url(QStringLiteral("/form.html")));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
        // takeFirst() also empties the spy, so the wait after the click again counts from 0 to 1.
        QCOMPARE(loaded.takeFirst().at(0).toBool(), true);

        QCOMPARE(run(page, QStringLiteral("document.getElementById('intro').innerText")).toString(),
                 QStringLiteral("Продаю ВАЗ 2107, 1998 г.в."));
        QCOMPARE(run(page, QStringLiteral("document.title")).toString(), QStringLiteral("Поиск объявлений"));

        // Clicking the named button, unlike calling submit() on the form, sends the button's own
        // field too, which the last check looks for.
        run(page, QStringLiteral("document.getElementsByName('query')[0].value = 'Волга';"
                                 "document.getElementsByName('go')[0].click();"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
        QCOMPARE(page.title(), QStringLiteral("Результаты"));
        QCOMPARE(run(page, QStringLiteral("document.getElementById('q').innerText")).toString(),
                 QStringLiteral("Волга"));

        // The browser may also ask for /favicon.ico; the form went once, by POST.
        const auto& requests = server.requests();
        const auto submits = std::count_if(requests.begin(), requests.end(), [](const FixtureServer::Request& r) {
            return r.path == QLatin1String("/submit");
        });
        // Passing this also means that find_if below finds an entry, so submit can be
        // dereferenced.
        QCOMPARE(submits, 1);
        const auto submit = std::find_if(requests.begin(), requests.end(), [](const FixtureServer::Request& r) {
            return r.path == QLatin1String("/submit");
        });
        QCOMPARE(submit->method, QByteArray("POST"));
        QCOMPARE(submit->form.value(QStringLiteral("go")), QStringLiteral("Найти"));
    }

    void isolatedWorldIsSeparate()
    {
        FixtureServer server(QStringLiteral(KARVISTA_TEST_DATA "/platform"));
        QVERIFY(server.start());
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(server.url(QStringLiteral("/form.html")));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);

        run(page, QStringLiteral("window.karvistaMark = 7;"));
        QVariant seen;
        bool done = false;
        // run() is tied to ApplicationWorld, so the main world is asked directly. typeof yields
        // the string "undefined" for a missing name, which differs from the empty variant left
        // when no answer comes.
        page.runJavaScript(QStringLiteral("typeof window.karvistaMark"), QWebEngineScript::MainWorld,
                           [&](const QVariant& v) {
                               seen = v;
                               done = true;
                           });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(seen.toString(), QStringLiteral("undefined"));
    }

    void missingPageIsAnHttpError()
    {
        FixtureServer server(QStringLiteral(KARVISTA_TEST_DATA "/platform"));
        QVERIFY(server.start());
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(server.url(QStringLiteral("/../../etc/passwd")));
        // Only the end of the load is awaited, not its success flag; the title of the server's own
        // 404 page is the evidence.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
        QCOMPARE(run(page, QStringLiteral("document.title")).toString(), QStringLiteral("404"));
    }
};

KARVISTA_WEB_TEST_MAIN(TestWebEngine)
#include "tst_webengine.moc"
