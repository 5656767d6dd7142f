// Snapshots and actions on real pages in QtWebEngine.
#include "extract/PageFunctions.h"
#include "extract/PageSnapshot.h"
#include "extract/WebDocument.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/ScriptedUserIo.h"
#include "tests/support/WebTestMain.h"

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>

// Loads a fixture page into QtWebEngine and checks the snapshot taken of it, then the actions that
// refer back to that snapshot. A snapshot holds a flat list of elements: parents, cells and owning
// forms are indexes into the list, and the same indexes tell runActions which element to act on.
// It does not follow the page, so a new one is taken after acting. Each test that loads a page has
// a server and a profile of its own.
class TestSnapshot : public QObject
{
    Q_OBJECT

    static int find(const PageSnapshot& doc, const QString& tag, const QString& text)
    {
        // Only the element's text is trimmed, so the text sought must come without outer white
        // space. The whole text has to match: an outer cell also holds the text of its other inner
        // cells and is passed over.
        for (qsizetype i = 0; i < doc.elements.size(); ++i)
            if (doc.elements.at(i).tag == tag && doc.elements.at(i).text.trimmed() == text)
                return static_cast<int>(i);
        return -1;
    }

    bool load(QWebEnginePage& page, const QUrl& url)
    {
        // The spy must exist before load() so that the signal cannot be missed. On a timeout
        // wait() gives false and the argument is not read; a load that fails in time gives false
        // as that argument.
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(url);
        return loaded.wait(30000) && loaded.first().at(0).toBool();
    }

private slots:
    void readsThePage()
    {
        FixtureServer server(QStringLiteral(KARVISTA_TEST_DATA "/extract"));
        QVERIFY(server.start());
        // Declared before the page and so destroyed after it: a QWebEngineProfile must outlive its
        // pages.
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        QVERIFY(load(page, server.url(QStringLiteral("/snapshot.html"))));

        const PageSnapshot doc = takeSnapshot(&page);
        QVERIFY(doc.valid);
        QCOMPARE(doc.title, QStringLiteral("Снимок страницы"));
        QCOMPARE(doc.url, server.url(QStringLiteral("/snapshot.html")).toString());
        QVERIFY(doc.bodyText.contains(QStringLiteral("Продаю ВАЗ 2107")));
        QCOMPARE(doc.elements.first().tag, QStringLiteral("HTML"));

        // Nested tables: the outer cell holds a table, the inner ones do not.
        const int inner = find(doc, QStringLiteral("TD"), QStringLiteral("Продаю ВАЗ 2107"));
        // Index 0 is the HTML element checked above, so this refuses both the root and the -1 of a
        // failed search.
        QVERIFY(inner > 0);
        QVERIFY(!doc.elements.at(inner).hasTable);
        const int row = doc.elements.at(inner).parent;
        QCOMPARE(doc.elements.at(row).tag, QStringLiteral("TR"));
        // Cells count from 0, so 1 is the row's second cell; cells.at(1) gives the same cell as an
        // index into elements.
        QCOMPARE(doc.cellText(row, 1), QStringLiteral("3500$"));
        QCOMPARE(doc.elements.at(doc.elements.at(row).cells.at(1)).title, QStringLiteral("цена"));
        int outerCell = -1;
        // Climbs until the parent index turns negative and stops at the nearest TD. Starting from
        // the row's parent leaves the inner cell out.
        for (int p = doc.elements.at(row).parent; p >= 0; p = doc.elements.at(p).parent)
            if (doc.elements.at(p).tag == QLatin1String("TD")) {
                outerCell = p;
                break;
            }
        QVERIFY(outerCell >= 0);
        QVERIFY(doc.elements.at(outerCell).hasTable);

        // Inputs: lower-case types, values, checked, owning form, lookup by name.
        QCOMPARE(countCheckBoxes(doc), 2);
        const int start = doc.byName(QStringLiteral("START_POS"));
        QCOMPARE(doc.elements.at(start).type, QStringLiteral("hidden"));
        QCOMPARE(doc.elements.at(start).value, QStringLiteral("0"));
        QCOMPARE(doc.elements.at(doc.elements.at(start).form).tag, QStringLiteral("FORM"));
        QCOMPARE(doc.elements.at(doc.byName(QStringLiteral("SHOW"))).value, QStringLiteral("20"));
        QCOMPARE(doc.elements.at(doc.byName(QStringLiteral("outer"))).tag, QStringLiteral("TABLE")); // by id
        QVERIFY(findImage(doc, QStringLiteral("irr_i.gif")) >= 0);
        QVERIFY(findInput(doc, QStringLiteral("найти"), QStringLiteral("submit")) >= 0);
        // Line breaks in inner texts come as LF.
        const int li = find(doc, QStringLiteral("LI"), QStringLiteral("Первая строка\nвторая строка"));
        QVERIFY(li >= 0);
    }

    void actsInOrderAndSubmits()
    {
        ScriptedUserIo io;
        FixtureServer server(QStringLiteral(KARVISTA_TEST_DATA "/extract"));
        QVERIFY(server.start());
        server.handle(QStringLiteral("/submit"), [](const FixtureServer::Request&) {
            return FixtureServer::html("<html><head><title>ok</title></head><body>ok</body></html>");
        });
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        QVERIFY(load(page, server.url(QStringLiteral("/snapshot.html"))));
        PageSnapshot doc = takeSnapshot(&page);

        checkAllBoxes(&page, doc);
        const int show = doc.byName(QStringLiteral("SHOW"));
        const int go = doc.byName(QStringLiteral("go"));
        // The result counts the actions carried out. The indexes date from before the boxes were
        // ticked and hold only while the page gains and loses no elements.
        QCOMPARE(runActions(&page, {{PageAction::Kind::SetValue, show, QStringLiteral("100")},
                                    {PageAction::Kind::SetTitle, go, QStringLiteral("Karvista: не нажимать")}}),
                 2);
        doc = takeSnapshot(&page);
        QCOMPARE(doc.elements.at(show).value, QStringLiteral("100"));
        QCOMPARE(doc.elements.at(go).title, QStringLiteral("Karvista: не нажимать"));
        for (const PageElement& e : doc.elements)
            if (e.type == QLatin1String("checkbox"))
                QVERIFY(e.checked);

        // An index past the page's end stops the list there.
        QCOMPARE(runActions(&page, {{PageAction::Kind::SetValue, show, QStringLiteral("20")},
                                    {PageAction::Kind::Click, 100000, {}}}),
                 1);

        // A value with quotes and script in it is data, not script.
        const int start = doc.byName(QStringLiteral("START_POS"));
        // Pasted unescaped into a quoted script argument, the quote and bracket would end the call
        // and the rest would set the title.
        const QString tricky = QStringLiteral("10'); document.title='x'; ('\"</script>");
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        // SubmitForm is given the index of a field, not of the form itself.
        QCOMPARE(
            runActions(&page, {{PageAction::Kind::SetValue, start, tricky}, {PageAction::Kind::SubmitForm, start, {}}}),
            2);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(page.title(), QStringLiteral("ok"));
        const FixtureServer::Request& sent = server.requests().last();
        QCOMPARE(sent.path, QStringLiteral("/submit"));
        QCOMPARE(sent.form.value(QStringLiteral("START_POS")), tricky);
        // allQueryItemValues returns each value sent under the name, so both are counted.
        QCOMPARE(sent.query.allQueryItemValues(QStringLiteral("ID")).size(), 2);
    }

    // A null page is an accepted argument: the snapshot comes back marked invalid and no action is
    // counted.
    void noPageGivesAnInvalidSnapshot()
    {
        QVERIFY(!takeSnapshot(nullptr).valid);
        QCOMPARE(runActions(nullptr, {{PageAction::Kind::Click, 0, {}}}), 0);
    }
};

KARVISTA_WEB_TEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
