/*
 * Holds the process-wide pointer to the installed UserIo; it starts at the quiet object and
 * returns there on null, so userIo() can dereference it unchecked.
 */
#include "interaction/UserIo.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {
QuietUserIo s_quiet;
UserIo* s_current = &s_quiet;
} // namespace

void UserIo::setProgress(const QString& text, double share)
{
    // Clamping comes first, so 1.3 shows as 100%; 0.256 rounds to 26%.
    const long long percent = std::llround(std::clamp(share, 0.0, 1.0) * 100.0);
    setStatusText(text + QStringLiteral(" (") + QString::number(percent) + QStringLiteral("%)"));
}

UserIo& userIo()
{
    return *s_current;
}

void setUserIo(UserIo* io)
{
    s_current = io ? io : &s_quiet;
}

void QuietUserIo::waitTurn()
{
    if (m_eventsWhileWaiting && QCoreApplication::instance())
        QCoreApplication::processEvents();
}
