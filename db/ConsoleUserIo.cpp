#include "db/ConsoleUserIo.h"

#include "analysis/KvError.h"
#include "db/CDb.h"

#include <QFileInfo>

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

bool OpenDatabaseForTool(const QString& path, bool force, ConsoleUserIo& io, QTextStream& err)
{
    if (path.isEmpty()) {
        err << "не указана база данных (--db ФАЙЛ)\n";
        return false;
    }
    io.answer = [force](const QString& question) {
        return force && question.startsWith(QStringLiteral("Данная база данных старой версии"));
    };
    Db().setRemembersPath(false);
    QString name = path;
    try {
        Db().ConnectToDb(name);
    } catch (const KvError& e) {
        err << e.description() << '\n';
        return false;
    }
    if (!Db().isOpen()) {
        const bool hint = !force && QFileInfo::exists(path);
        err << "не открыта база данных " << path << (hint ? " (не текущей версии; --force откроет её всё равно)\n" : "\n");
        return false;
    }
    return true;
}
