/*
 * Writes statuses, progress, questions and errors to one text stream and answers questions without
 * a person. The methods share m_lineOpen: a progress bar on a terminal stays on an unfinished
 * line, which endProgressLine must close before other text is written. The object hands itself to
 * setUserIo when built and passes null when destroyed, and it keeps only a reference to the
 * stream, so the stream must outlive it.
 */
#include "interaction/ConsoleUserIo.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace {

bool onTerminal(const QTextStream& stream)
{
    // A stream without a file behind it, such as one that writes to a string, counts as no
    // terminal.
    const auto* file = qobject_cast<const QFile*>(stream.device());
    return file && file->handle() >= 0 && ::isatty(file->handle()) == 1;
}

QString duration(qint64 seconds)
{
    // 65 seconds read 1:05 and 3725 seconds read 1:02:05.
    const qint64 m = seconds / 60, sec = seconds % 60;
    if (m >= 60)
        return QStringLiteral("%1:%2:%3")
            .arg(m / 60)
            .arg(m % 60, 2, 10, QLatin1Char('0'))
            .arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

constexpr int kBarWidth = 20;
constexpr long long kStepPercent = 10;
constexpr qint64 kStepMs = 10'000;

} // namespace

ConsoleUserIo::ConsoleUserIo(QTextStream& err) : terminal(onTerminal(err)), m_err(err)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // The lambda shares ownership of the timer, so it lives as long as some copy of clock does.
    clock = [timer] { return timer->elapsed(); };
    setUserIo(this);
}

ConsoleUserIo::~ConsoleUserIo()
{
    endProgressLine();
    m_err.flush();
    setUserIo(nullptr);
}

void ConsoleUserIo::endProgressLine()
{
    if (!m_lineOpen)
        return;
    m_err << '\n';
    m_lineOpen = false;
    m_lineWidth = 0;
}

void ConsoleUserIo::setStatusText(const QString& text)
{
    if (text == m_status)
        return;
    m_status = text;
    // Forgetting the progress text makes the next setProgress start anew, with its own start time,
    // even under the same text.
    m_progressText.clear();
    if (!text.isEmpty()) {
        endProgressLine();
        m_err << text << '\n';
    }
    m_err.flush();
}

void ConsoleUserIo::setProgress(const QString& text, double share)
{
    share = std::clamp(share, 0.0, 1.0);
    const long long percent = std::llround(share * 100.0);
    const qint64 now = clock();
    const bool fresh = text != m_progressText;
    if (fresh) {
        m_progressText = text;
        m_progressStart = now;
        // No real percent equals -1, so the first report of a new text is not held back as a
        // repeat.
        m_lastPercent = -1;
    }
    m_status = text + QStringLiteral(" (") + QString::number(percent) + QStringLiteral("%)");
    if (!terminal) {
        // A log gets a line now and then, the start and the end always.
        const bool due = fresh || percent >= m_lastPercent + kStepPercent || now - m_lastWritten >= kStepMs ||
                         (percent == 100 && m_lastPercent != 100);
        // Even when 10 seconds have passed, an unchanged percent adds no line to the log.
        if (!due || percent == m_lastPercent)
            return;
        m_err << m_status << '\n';
        m_err.flush();
        m_lastPercent = percent;
        m_lastWritten = now;
        return;
    }
    // An unchanged percent is redrawn once a second at most, which keeps the time left moving.
    if (percent == m_lastPercent && now - m_lastWritten < 1000)
        return;
    if (fresh)
        endProgressLine();
    const int filled = static_cast<int>(std::lround(share * kBarWidth));
    QString line = text + QStringLiteral(" [") + QString(filled, QLatin1Char('#')) +
                   QString(kBarWidth - filled, QLatin1Char('.')) + QStringLiteral("] ") +
                   QString::number(percent).rightJustified(3) + QLatin1Char('%');
    const qint64 elapsed = now - m_progressStart;
    // The estimate assumes a steady pace: 30 s spent at a share of 0.25 gives 30 * 0.75 / 0.25 =
    // 90 s, shown as 1:30. The bounds on share avoid a division by zero.
    if (share > 0.0 && share < 1.0 && elapsed >= 1000)
        line += QStringLiteral(", осталось ") +
                duration(static_cast<qint64>(std::ceil(static_cast<double>(elapsed) * (1.0 - share) / share / 1000.0)));
    const qsizetype width = line.size();
    if (width < m_lineWidth)
        line += QString(m_lineWidth - width, QLatin1Char(' '));
    m_err << '\r' << line;
    m_err.flush();
    m_lineOpen = true;
    m_lineWidth = width;
    m_lastPercent = percent;
    m_lastWritten = now;
}

bool ConsoleUserIo::ask(const QString& text, bool)
{
    // The default answer offered by the caller is ignored; with no rule set the reply is No.
    const bool yes = answer ? answer(text) : false;
    endProgressLine();
    // A carriage return would send the terminal's cursor back to overwrite the question.
    m_err << QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')) << (yes ? " - Да\n" : " - Нет\n");
    m_err.flush();
    return yes;
}

void ConsoleUserIo::notify(const QString& text)
{
    errorShown = true;
    endProgressLine();
    m_err << text << '\n';
    m_err.flush();
}

void ConsoleUserIo::errorBox(const QString& text)
{
    errorShown = true;
    endProgressLine();
    m_err << text << '\n';
    m_err.flush();
}
