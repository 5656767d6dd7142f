// The status line and the error reporter as the window shows them: the rules
// of ShowStatus and ShowError through the window's own user interface.
#include "analysis/KvError.h"
#include "app/StatusPanel.h"
#include "interaction/StatusLine.h"
#include "interaction/ErrorReporter.h"
#include "tests/app/RecordingUserIo.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Drives showStatus and showError against a real panel in a real window and compares the panel's
// text and the recorded history of writes. Each test, and each data row, gets a new window, panel
// and user interface object from init, and cleanup takes them down again. Tests first call start
// to set the current text and the window's visibility, because both decide whether a message is
// written, typed or dropped.
class TestStatusLine : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child, so it must not be deleted here and is dangling once the
    // window is reset.
    StatusPanel* m_bar = nullptr;
    std::unique_ptr<RecordingUserIo> m_io;

    void start(const QString& text, bool visible)
    {
        m_bar->setText(text);
        m_window->setVisible(visible);
        // Cleared last, so that the history compared later holds only what the tested call wrote.
        m_io->statusHistory.clear();
    }

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_bar = new StatusPanel(m_window.get());
        auto* layout = new QVBoxLayout(m_window.get());
        layout->addWidget(m_bar);
        m_io = std::make_unique<RecordingUserIo>(m_window.get(), m_bar, nullptr, nullptr);
        // showStatus and showError are called without naming a window or panel, so the object has
        // to be installed before a test uses them.
        m_io->install();
    }
    void cleanup()
    {
        // Goes before the window, because it was given raw pointers to the window and the panel.
        m_io.reset();
        m_window.reset();
    }

    void sameTextChangesNothing()
    {
        start(QStringLiteral("Готово"), true);
        // Bold is requested here too, yet the font stays plain: an equal text ends the call before
        // the style is applied.
        showStatus(QStringLiteral("Готово"), 0, false, true);
        QVERIFY(m_io->statusHistory.isEmpty());
        QVERIFY(!m_bar->fontHandle().bold());
    }

    void goingRule_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("expected");
        const QString longer = QStringLiteral("Переходим на страницу с полным текстом объявлений...");
        // The kept text does not begin with the whole new message "Переходим...", only with its
        // word, and the next row shows that letter case does not matter.
        QTest::newRow("longer navigation message stays") << longer << true << longer;
        QTest::newRow("lower-case word stays") << QStringLiteral("переходим") << true << QStringLiteral("переходим");
        QTest::newRow("other text is replaced") << QStringLiteral("Готово") << true << QStringLiteral("Переходим...");
        // The same text that stays in a visible window is replaced in a hidden one.
        QTest::newRow("hidden window writes at once") << longer << false << QStringLiteral("Переходим...");
    }
    void goingRule()
    {
        QFETCH(QString, current);
        QFETCH(bool, visible);
        QFETCH(QString, expected);
        start(current, visible);
        showStatus(QStringLiteral("Переходим..."));
        QCOMPARE(m_bar->text(), expected);
    }

    void typedTwoCharactersAtATime()
    {
        start(QStringLiteral("Готово"), true);
        showStatus(QStringLiteral("Abcde"), 0, true, true);
        // The line is emptied first, then grows to 2, 4 and finally 5 characters; the odd last
        // character gets a step of its own.
        QCOMPARE(m_io->statusHistory,
                 QStringList({QString(), QStringLiteral("Ab"), QStringLiteral("Abcd"), QStringLiteral("Abcde")}));
        QVERIFY(m_bar->fontHandle().bold());
    }

    void typedGivesWayToAnotherWriter()
    {
        // The zero timer can fire only when showStatus itself runs events, which puts the second
        // write in the middle of the typing.
        start(QStringLiteral("Готово"), true);
        // Another handler writes while the typed message lets events run.
        QTimer::singleShot(0, this, [] { showStatus(QStringLiteral("Заполнили.")); });
        const QString text = QStringLiteral("Заполните форму поиска и нажмите кнопку");
        showStatus(text, 0, true, false);
        // The typing has only emptied the line when the other message arrives. It then gives up
        // the small steps and writes its full text at once, so the longer message still ends up on
        // the line.
        QCOMPARE(m_io->statusHistory, QStringList({QString(), QStringLiteral("Заполнили."), text}));
    }

    void hiddenWindowNeitherTypesNorPauses()
    {
        start(QString(), false);
        bool timerRan = false;
        QTimer::singleShot(0, this, [&] { timerRan = true; });
        showStatus(QStringLiteral("Открываем базу данных..."), 3, true, true);
        // One entry, with no empty string before it, shows the text was written whole. The bold
        // style is still applied.
        QCOMPARE(m_io->statusHistory, QStringList(QStringLiteral("Открываем базу данных...")));
        QVERIFY(m_bar->fontHandle().bold());
        // The zero timer serves as a probe: either typing or the pause of 3 would have run events
        // and set the flag.
        QVERIFY2(!timerRan, "no events may run: the message neither types nor waits");
    }

    void reportsErrors_data()
    {
        QTest::addColumn<QString>("context");
        // The kind travels as an int and is cast back in the test, so the enum needs no metatype
        // registration for the data table.
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("box");
        const QString d = QStringLiteral("нет такого файла");
        QTest::newRow("start-up error") << QStringLiteral("Main") << int(KvError::Kind::General)
                                        << QStringLiteral("ERROR in Main: ") + d;
        QTest::newRow("handler without context")
            << QString() << int(KvError::Kind::Database) << QStringLiteral("ERROR: ") + d;
        // An empty box column means that no error box may appear. The silent rows differ in
        // context, so it is the kind that silences them.
        QTest::newRow("cancelled operation") << QString() << int(KvError::Kind::Cancelled) << QString();
        QTest::newRow("silent other") << QStringLiteral("Main") << int(KvError::Kind::SilentOther) << QString();
        QTest::newRow("dialog cancelled") << QString() << int(KvError::Kind::DialogCancelled) << QString();
    }
    void reportsErrors()
    {
        QFETCH(QString, context);
        QFETCH(int, number);
        QFETCH(QString, box);
        start(QStringLiteral("Заполняем базу данных..."), true);
        // Puts the window in its busy state first, so the cursor check below shows that reporting
        // an error ends it.
        m_io->setBusy(true);
        showError(context, KvError(QStringLiteral("нет такого файла"), static_cast<KvError::Kind>(number)));
        QCOMPARE(m_io->errors, box.isEmpty() ? QStringList() : QStringList(box));
        QVERIFY(!QApplication::overrideCursor());
        // Holds for the silent kinds as well: the earlier progress text must not remain after a
        // cancelled operation.
        QCOMPARE(m_bar->text(), QStringLiteral("Готово"));
    }
};

QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
