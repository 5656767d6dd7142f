#include "interaction/ConsoleUserIo.h"

ConsoleUserIo::ConsoleUserIo(QTextStream& err) : m_err(err)
{
    setUserIo(this);
}

ConsoleUserIo::~ConsoleUserIo()
{
    setUserIo(nullptr);
}

void ConsoleUserIo::setStatusText(const QString& text)
{
    if (text == m_status)
        return;
    m_status = text;
    if (!text.isEmpty())
        m_err << text << '\n';
    m_err.flush();
}

bool ConsoleUserIo::ask(const QString& text, bool)
{
    const bool yes = answer ? answer(text) : false;
    m_err << QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')) << (yes ? " - Да\n" : " - Нет\n");
    m_err.flush();
    return yes;
}

void ConsoleUserIo::notify(const QString& text)
{
    errorShown = true;
    m_err << text << '\n';
    m_err.flush();
}

void ConsoleUserIo::errorBox(const QString& text)
{
    errorShown = true;
    m_err << text << '\n';
    m_err.flush();
}
