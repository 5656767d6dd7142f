// How the command-line tool shows long work: a line updated in place on a
// terminal, a few whole lines in a log, and every message on a line of its own.
#include "interaction/ConsoleUserIo.h"
#include "interaction/StatusLine.h"

#include <QtTest>

class TestConsoleProgress : public QObject
{
    Q_OBJECT

    QString m_text;
    QTextStream m_err{&m_text};
    qint64 m_now = 0;

    void start(ConsoleUserIo& io, bool terminal)
    {
        io.terminal = terminal;
        io.clock = [this] { return m_now; };
    }
    // A whole run of the fill: 0 to 100 % in steps of one, stepMs apart.
    void run(ConsoleUserIo& io, qint64 stepMs)
    {
        for (int i = 0; i <= 100; ++i) {
            io.setProgress(QStringLiteral("Заполняем вычисляемые поля..."), i / 100.0);
            m_now += stepMs;
        }
    }

private slots:
    void init()
    {
        m_text.clear();
        m_now = 0;
    }

    void logGetsALineEveryTenPercentOrTenSeconds()
    {
        ConsoleUserIo io(m_err);
        start(io, false);
        run(io, 50);
        showStatus(QStringLiteral("Заполнили."));
        m_err.flush();
        QStringList want;
        for (int p = 0; p <= 100; p += 10)
            want << QStringLiteral("Заполняем вычисляемые поля... (%1%)").arg(p);
        want << QStringLiteral("Заполнили.") << QString();
        QCOMPARE(m_text.split(QLatin1Char('\n')), want);

        // A slow fill: a line every ten seconds between the steps.
        m_text.clear();
        for (int p : {0, 1, 2, 3})
            io.setProgress(QStringLiteral("Пересчитываем..."), p / 100.0), m_now += 11'000;
        m_err.flush();
        QCOMPARE(m_text.count(QLatin1Char('\n')), 4);
    }

    void terminalLineUpdatesInPlace()
    {
        {
            ConsoleUserIo io(m_err);
            start(io, true);
            io.setProgress(QStringLiteral("Заполняем вычисляемые поля..."), 0.0);
            m_now = 10'000;
            io.setProgress(QStringLiteral("Заполняем вычисляемые поля..."), 0.5);
            m_err.flush();
            QVERIFY2(!m_text.contains(QLatin1Char('\n')), qPrintable(m_text));
            const QString last = m_text.section(QLatin1Char('\r'), -1);
            QCOMPARE(last, QStringLiteral("Заполняем вычисляемые поля... [##########..........]  50%, осталось 0:10"));
            m_now = 20'000;
            io.setProgress(QStringLiteral("Заполняем вычисляемые поля..."), 1.0);
            // The next message starts a line of its own.
            io.notify(QStringLiteral("Заполнили."));
            m_err.flush();
            // (blanks cover what the longer line before left)
            QVERIFY2(QRegularExpression(QStringLiteral("\\] 100% +\nЗаполнили.\n$")).match(m_text).hasMatch(),
                     qPrintable(m_text));
            // A line left open at the end is ended too.
            io.setProgress(QStringLiteral("Пересчитываем..."), 0.1);
        }
        QVERIFY(m_text.endsWith(QStringLiteral("10%\n")));
        QCOMPARE(m_text.count(QStringLiteral("Заполнили.")), 1);
    }
};

QTEST_GUILESS_MAIN(TestConsoleProgress)
#include "tst_consoleprogress.moc"
