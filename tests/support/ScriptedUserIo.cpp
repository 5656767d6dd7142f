/*
 * Serves questions and file choosers from queues filled beforehand and logs what was asked or
 * shown. Open and save choosers draw on the one fileNames queue, so names have to be queued in the
 * order they will be asked for. An empty queue adds to unexpected and returns at once, without
 * waiting.
 */
#include "tests/support/ScriptedUserIo.h"

#include <QCoreApplication>

ScriptedUserIo::ScriptedUserIo()
{
    setUserIo(this);
}

ScriptedUserIo::~ScriptedUserIo()
{
    setUserIo(nullptr);
}

void ScriptedUserIo::setStatusText(const QString& text)
{
    m_status = text;
    statusHistory << text;
    // Called last, so a callback already finds the new text in statusText() and statusHistory.
    if (onStatus)
        onStatus(text);
}

bool ScriptedUserIo::ask(const QString& text, bool defaultYes)
{
    questions << text + (defaultYes ? QStringLiteral(" [default Yes]") : QStringLiteral(" [default No]"));
    if (answers.isEmpty()) {
        unexpected << QStringLiteral("question: ") + text;
        return false;
    }
    return answers.dequeue();
}

QString ScriptedUserIo::openFileName(const QString& title, const QString&, const QString&)
{
    if (fileNames.isEmpty()) {
        unexpected << QStringLiteral("open file: ") + title;
        return {};
    }
    return fileNames.dequeue();
}

QString ScriptedUserIo::saveFileName(const QString& title, const QString&, const QString&)
{
    if (fileNames.isEmpty()) {
        unexpected << QStringLiteral("save file: ") + title;
        return {};
    }
    return fileNames.dequeue();
}

void ScriptedUserIo::processEvents()
{
    if (runEvents)
        QCoreApplication::processEvents();
}
