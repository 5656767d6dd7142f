/*
 * Plays the user for a command run without a window: texts go to the stream and questions are
 * decided by the answer callback. OpenDatabaseForTool sets that callback before connecting,
 * because a question may come up while the database opens, and turns each refusal into an exit
 * code.
 */
#include "db/ConsoleUserIo.h"

#include "analysis/KvError.h"
#include "db/CDb.h"
#include "db/DbFile.h"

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
    // Calling an empty std::function would throw, so an unset rule counts as No.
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

int OpenDatabaseForTool(const QString& path, bool force, ConsoleUserIo& io, QTextStream& err)
{
    if (path.isEmpty()) {
        err << "не указана база данных (--db ФАЙЛ)\n";
        return 2;
    }
    if (!QFileInfo(path).isFile()) {
        err << "не найден файл базы данных " << path << "\n";
        return 2;
    }
    QString why;
    if (!LooksLikeSqliteFile(path, &why)) {
        err << "не база данных объявлений: " << path << ": " << why << "\n";
        return 2;
    }
    // Even with force, a question with any other opening gets No. The lambda stays in io after
    // this function returns, so force is captured by value.
    io.answer = [force](const QString& question) {
        return force && question.startsWith(QStringLiteral("Данная база данных старой версии"));
    };
    Db().setRemembersPath(false);
    QString name = path;
    try {
        Db().ConnectToDb(name);
    } catch (const KvError& e) {
        err << e.description() << '\n';
        return 1;
    }
    // Connecting can end without an exception and still leave nothing open, which gives 2, not 1.
    if (!Db().isOpen()) {
        err << "не база данных объявлений текущей версии: " << path << (force ? "\n" : " (--force откроет её всё равно)\n");
        return 2;
    }
    return 0;
}
