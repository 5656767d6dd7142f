#include "interaction/UserIo.h"

#include <QCoreApplication>

namespace {
QuietUserIo s_quiet;
UserIo* s_current = &s_quiet;
} // namespace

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
