// The status-bar panel: its width follows the text when AutoSize is on, and
// the font handed out stays tied to the panel.
#include "app/MyStatusBar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QtTest>

class TestMyStatusBar : public QObject
{
    Q_OBJECT

    static int textWidth(MyStatusBar& bar)
    {
        return QFontMetrics(bar.Font().font()).horizontalAdvance(bar.Text());
    }

private slots:
    void autoSizeFollowsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty text") << QString();
        QTest::newRow("path") << QStringLiteral("/home/user/.local/share/Karvista/DemoDatabase.sqlite");
        QTest::newRow("cyrillic") << QStringLiteral("Открываем базу данных...");
    }
    void autoSizeFollowsText()
    {
        QFETCH(QString, text);
        MyStatusBar bar;
        bar.setText(QStringLiteral("something else first"));
        bar.setAutoSize(true);
        bar.setText(text);
        QCOMPARE(bar.width(), textWidth(bar) + bar.twipsToPx(180));
    }

    void withoutAutoSizeWidthStays()
    {
        MyStatusBar bar;
        bar.resize(300, 20);
        bar.setText(QStringLiteral("Переходим на страницу с полным текстом объявлений..."));
        QCOMPARE(bar.width(), 300);
    }

    void boldThroughHandedOutFont()
    {
        MyStatusBar bar;
        bar.setAutoSize(true);
        bar.setText(QStringLiteral("Заполните форму поиска"));
        const int plainWidth = bar.width();
        MyStatusBar::FontHandle font = bar.Font();
        font.setBold(true);
        // The shown label is bold at once, and the auto size follows the wider text.
        QVERIFY(bar.findChild<QLabel*>(QStringLiteral("lblText"))->font().bold());
        QVERIFY(bar.Font().bold());
        QVERIFY(bar.width() > plainWidth);
        QCOMPARE(bar.width(), textWidth(bar) + bar.twipsToPx(180));
        font.setBold(false);
        QCOMPARE(bar.width(), plainWidth);
    }
};

QTEST_MAIN(TestMyStatusBar)
#include "tst_mystatusbar.moc"
