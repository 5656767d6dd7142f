#include "interaction/StatusLine.h"

#include "interaction/UserIo.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <thread>

void showStatus(const QString& text, double pause, bool typed, bool bold)
{
    UserIo& io = userIo();
    if (!typed && io.statusText() == text)
        return;
    io.setStatusBold(bold);
    if (!io.mainWindowVisible()) {
        io.setStatusText(text);
        return;
    }
    // Keep a more specific navigation message while the browser is busy.
    if (text == QStringLiteral("Переходим...") &&
        io.statusText().startsWith(QStringLiteral("Переходим"), Qt::CaseInsensitive))
        return;
    if (!typed) {
        io.setStatusText(text);
        if (pause > 0)
            wait(pause);
        return;
    }
    io.setStatusText(QString());
    io.processEvents();
    for (qsizetype i = 0; i < text.size(); i += 2) {
        // Something else wrote to the line meanwhile: show the whole text at once.
        if (io.statusText() != text.left(i)) {
            io.setStatusText(text);
            return;
        }
        io.setStatusText(text.left(i + 2));
        wait(0.001);
    }
}

void wait(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 limitNs = static_cast<qint64>(seconds * 1e9);
    // Events are handled every few milliseconds; in between the thread
    // sleeps, so a pause costs next to no processor time.
    constexpr qint64 sliceNs = 2'000'000;
    while (true) {
        userIo().processEvents();
        const qint64 left = limitNs - timer.nsecsElapsed();
        if (left < 0)
            break;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(left + 1, sliceNs)));
    }
}
