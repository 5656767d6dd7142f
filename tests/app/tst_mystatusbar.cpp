// The status-bar panel: its width follows the text when AutoSize is on, and
// the font handed out stays tied to the panel.
#include "app/StatusPanel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QtTest>

class TestMyStatusBar : public QObject
{
    Q_OBJECT

    static int textWidth(StatusPanel& bar)
    {
        return QFontMetrics(bar.fontHandle().font()).horizontalAdvance(bar.text());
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
        StatusPanel bar;
        bar.setText(QStringLiteral("something else first"));
        bar.setAutoSize(true);
        bar.setText(text);
        QCOMPARE(bar.width(), textWidth(bar) + bar.twipsToPx(180));
    }

    void withoutAutoSizeWidthStays()
    {
        StatusPanel bar;
        bar.resize(300, 20);
        bar.setText(QStringLiteral("Переходим на страницу с полным текстом объявлений..."));
        QCOMPARE(bar.width(), 300);
    }

    void boldThroughHandedOutFont()
    {
        StatusPanel bar;
        bar.setAutoSize(true);
        bar.setText(QStringLiteral("Заполните форму поиска"));
        const int plainWidth = bar.width();
        StatusPanel::FontHandle font = bar.fontHandle();
        font.setBold(true);
        // The shown label is bold at once, and the auto size follows the wider text.
        QVERIFY(bar.findChild<QLabel*>(QStringLiteral("lblText"))->font().bold());
        QVERIFY(bar.fontHandle().bold());
        QVERIFY(bar.width() > plainWidth);
        QCOMPARE(bar.width(), textWidth(bar) + bar.twipsToPx(180));
        font.setBold(false);
        QCOMPARE(bar.width(), plainWidth);
    }
};

QTEST_MAIN(TestMyStatusBar)
#include "tst_mystatusbar.moc"
