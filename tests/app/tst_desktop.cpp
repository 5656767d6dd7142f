// What a desktop user meets first: the menu shortcuts, the first window's
// size, where file dialogs start, the About box without placeholder links,
// the help when no launcher is there, and the web pages' menus in Russian.
#include "KarvistaVersion.h"
#include "app/Translations.h"
#include "app/AboutDialog.h"
#include "app/MainWindow.h"
#include "db/AdDatabase.h"
#include "db/UserSettings.h"
#include "tests/app/RecordingUserIo.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/TestFolders.h"
#include "tests/support/WebTestMain.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

// Drives a real main window, About box and web page through what a new desktop user meets. QtTest
// runs init and cleanup around every data row, so each one gets its own temporary folder with a
// settings file, an address list and the help page. Tests that need the window call openWindow
// themselves, after the settings they depend on are written. The database and settings objects are
// shared by the whole process, so cleanup closes the one and points the other away before the
// folder goes. Slots run in the order they are declared, which the last test depends on.
class TestDesktop : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<RecordingUserIo> m_io;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    // The program folder is set and the recorder installed before load(), so that loading reads
    // the files made by init, and anything it reports lands in the recorder's lists instead of
    // opening a modal box that would hang the test.
    void openWindow()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->setProgramFolder(m_dir->path());
        m_io = std::make_unique<RecordingUserIo>(m_window.get(), m_window->statusPanel(), m_window->databasePanel(),
                                                 m_window->adBrowser());
        m_io->install();
        m_window->load();
    }

    // Gives null when no action has that object name. Most callers use the result at once, so a
    // renamed action shows up as a crash there and as a failed check in menuShortcuts.
    QAction* action(const QString& name) const { return m_window->findChild<QAction*>(name); }

private slots:
    void initTestCase() { IsolateUserFolders(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The settings file lies inside the temporary folder, so values written by one test are
        // gone before the next.
        UserSettings::instance().setFile(path(QStringLiteral("Karvista.ini")));
        writeBytes(path(QStringLiteral("UrlList.txt")), "http://127.0.0.1:1/a.html\n");
        // The folder has to be made first: QFile::copy creates no folders and returns false when
        // the target folder does not exist.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("help")));
        QVERIFY(QFile::copy(QStringLiteral(KARVISTA_SOURCE_DIR "/app/help/index.html"),
                            path(QStringLiteral("help/index.html"))));
    }

    // The window goes while the recorder is still installed, so what it reports during its
    // destruction is still recorded. The recorder uninstalls itself in its destructor, and the
    // folder is deleted last, once the database and the settings no longer use files in it.
    void cleanup()
    {
        Db().closeConnection();
        m_window.reset();
        m_io.reset();
        UserSettings::instance().setFile(QString());
        m_dir.reset();
    }

    // Plain string literals are enough for the QString columns, because QTest turns a const char*
    // into a QString when it is streamed into a row.
    void menuShortcuts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("keys");
        QTest::newRow("open") << "mnuOpenDb"
                              << "Ctrl+O";
        QTest::newRow("new") << "mnuCreateDb"
                             << "Ctrl+N";
        QTest::newRow("print") << "mnuPrint"
                               << "Ctrl+P";
        QTest::newRow("find") << "mnuFind"
                              << "Ctrl+F";
        QTest::newRow("refresh") << "mnuRefresh"
                                 << "F5";
        QTest::newRow("help") << "mnuHelpTopics"
                              << "F1";
        QTest::newRow("exit") << "mnuExit"
                              << "Ctrl+Q";
    }
    void menuShortcuts()
    {
        QFETCH(QString, action);
        QFETCH(QString, keys);
        openWindow();
        // The fetched variable named action hides the method of the same name, hence the explicit
        // this.
        QAction* a = this->action(action);
        QVERIFY(a);
        // fromString reads the portable form of the keys by default, so the comparison does not
        // depend on the language of the desktop.
        QCOMPARE(a->shortcut(), QKeySequence::fromString(keys));
        // In a menu of the menu bar, where its shortcut is shown beside it.
        bool inMenu = false;
        for (QObject* o : a->associatedObjects())
            inMenu = inMenu || qobject_cast<QMenu*>(o);
        QVERIFY(inMenu);
        QVERIFY(a->isVisible());
    }

    void gridCommandsFollowTheTab()
    {
        // No database is opened here, so the test shows that these four commands depend on the
        // current tab alone: off on the tab shown after loading, on at index 3.
        openWindow();
        for (const char* name : {"mnuPrint", "mnuFind", "mnuRefresh", "mnuExport"})
            QVERIFY2(!action(QString::fromLatin1(name))->isEnabled(), name);
        m_window->tabWidget()->setCurrentIndex(3);
        for (const char* name : {"mnuPrint", "mnuFind", "mnuRefresh", "mnuExport"})
            QVERIFY2(action(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(action(QStringLiteral("mnuOpenDb"))->isEnabled());
    }

    void firstStartFillsMostOfTheScreen()
    {
        // Guards the premise: with a stored placement the window would take that size and the
        // check below would prove nothing.
        QVERIFY(!UserSettings::instance().contains(UserSettings::Key::WindowPlacement));
        openWindow();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QRect area = m_window->screen()->availableGeometry();
        // Multiplying before dividing keeps the integer arithmetic right, as 8 / 10 alone is 0. An
        // available area of 1920x1040 asks for at least 1536x832.
        QVERIFY2(m_window->width() >= area.width() * 8 / 10 && m_window->height() >= area.height() * 8 / 10,
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(m_window->width())
                                .arg(m_window->height())
                                .arg(area.width())
                                .arg(area.height())));
    }

    void dialogsStartInTheLastChosenFolder()
    {
        // Nothing chosen yet: the documents folder when there is one, else home;
        // neither the program's folder nor the hidden data folder of the demo copy.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(data));
        const QString demo = QDir(data).filePath(QStringLiteral("DemoDatabase.sqlite"));
        QVERIFY(makeDb(demo, QString()));
        openWindow();
        QString name = demo;
        // An open database inside the data folder is the case that matters: its folder must not
        // become the one the dialogs start in.
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
        const QString none = Db().dialogFolder();
        // Either folder is accepted, since it depends on the machine whether there is a documents
        // folder.
        QVERIFY(none == QDir::homePath() || none == documents);
        QVERIFY(none != QCoreApplication::applicationDirPath());

        // A file chosen in any of the dialogs: the next one starts in its folder.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("ads")));
        // The file itself is not created. Only its folder has to exist for the choice to count.
        rememberDialogChoice(path(QStringLiteral("ads/export.csv")));
        QCOMPARE(Db().dialogFolder(), path(QStringLiteral("ads")));
        // A choice inside the data folder is not remembered.
        rememberDialogChoice(QDir(data).filePath(QStringLiteral("other.sqlite")));
        QCOMPARE(Db().dialogFolder(), path(QStringLiteral("ads")));
        // The folder gone: back to the start.
        QVERIFY(QDir(path(QStringLiteral("ads"))).removeRecursively());
        QCOMPARE(Db().dialogFolder(), none);
        // Filters are separated by two semicolons, and section 0 to 0 picks the first, the one a
        // file dialog offers at the start.
        QCOMPARE(databaseFileFilter().section(QStringLiteral(";;"), 0, 0),
                 QStringLiteral("Базы данных Karvista (*.sqlite)"));
        Db().closeConnection();
        // The demo file is outside the temporary folder, so cleanup would leave it behind. It is
        // closed first, then removed.
        QFile::remove(demo);
    }

    void aboutBox_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("mail");
        QTest::newRow("nothing set") << QString() << QString();
        QTest::newRow("site only") << "https://ads.test/" << QString();
        QTest::newRow("both") << "https://ads.test/"
                              << "me@ads.test";
    }
    // The settings are written before the dialog is constructed, because its labels are looked up
    // right after. An address that is not set must give no label at all, not an empty one, so the
    // checks compare the existence of the label; the feedback label follows the mail address.
    void aboutBox()
    {
        QFETCH(QString, site);
        QFETCH(QString, mail);
        // A build with no addresses configured shows none unless the user's settings give them.
        if (!QStringLiteral(KARVISTA_SITE).isEmpty() || !QStringLiteral(KARVISTA_MAIL).isEmpty())
            QSKIP("this build has configured addresses");
        if (!site.isEmpty())
            UserSettings::instance().setValue(QStringLiteral("About"), QStringLiteral("Site"), site);
        if (!mail.isEmpty())
            UserSettings::instance().setValue(QStringLiteral("About"), QStringLiteral("Mail"), mail);
        AboutDialog about;
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("lblSite")) != nullptr, !site.isEmpty());
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("lblMail")) != nullptr, !mail.isEmpty());
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("lblFeedback")) != nullptr, !mail.isEmpty());
        for (const QLabel* l : about.findChildren<QLabel*>())
            QVERIFY2(!l->text().contains(QStringLiteral("example")), qPrintable(l->text()));
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
                 AboutDialog::versionText(QCoreApplication::applicationVersion()));
        // The short number joins the first and the last part, 1 and 16, and the full number
        // follows in brackets.
        QCOMPARE(AboutDialog::versionText(QStringLiteral("1.0.0.16")), QStringLiteral("версия 1.16 (1.0.0.16)"));
        const QLabel* licence = about.findChild<QLabel*>(QStringLiteral("lblLicense"));
        QVERIFY(licence);
        QVERIFY(licence->text().contains(QStringLiteral("href=\"https://www.gnu.org/licenses/gpl-3.0.html\"")));
        QVERIFY(licence->text().contains(QStringLiteral("(GPL-3.0-or-later)")));
        QCOMPARE(AboutDialog::versionText(QStringLiteral(KARVISTA_VERSION)).section(QLatin1Char('('), 1),
                 QStringLiteral(KARVISTA_VERSION ")"));
    }

    void helpWithoutLauncherOpensInOwnTab()
    {
        openWindow();
        QList<QUrl> asked;
        bool launcher = true;
        // The opener reads launcher at each call, so the same one plays a working launcher first
        // and a failing one later. Returning false is what makes the window show the help itself.
        m_window->setUrlOpener([&](const QUrl& url) {
            asked << url;
            return launcher;
        });
        action(QStringLiteral("mnuHelpTopics"))->trigger();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().toLocalFile().endsWith(QStringLiteral("/help/index.html")));
        QCOMPARE(m_window->tabWidget()->currentIndex(), 0);

        launcher = false;
        action(QStringLiteral("mnuHelpTopics"))->trigger();
        QCOMPARE(m_window->tabWidget()->currentIndex(), 2);
        QWebEngineView* view = m_window->web(QStringLiteral("URL"));
        // The title comes from the help page copied by init, so this waits for the page to be
        // really loaded, not just for the tab to be switched.
        QTRY_VERIFY_WITH_TIMEOUT(view->title().startsWith(QStringLiteral("Karvista")), 30000);
        QCOMPARE(view->url(), asked.last());
    }

    // Last: the translators stay installed for the rest of the process.
    void webPagesMenuInRussian()
    {
        if (installRussianTranslations(*qApp) < 2)
            QSKIP("Qt's Russian translations are not installed (qt6-translations-l10n)");
        // The page is made after the translators are installed, because the texts of its actions
        // are translated when they are created and do not change afterwards by themselves.
        QWebEnginePage page;
        QCOMPARE(page.action(QWebEnginePage::Back)->text(), QStringLiteral("Назад"));
        QCOMPARE(page.action(QWebEnginePage::Reload)->text(), QStringLiteral("Перезагрузить"));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included in the same
// file, below the class.
KARVISTA_WEB_TEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
