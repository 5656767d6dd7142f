#pragma once

#include "app/WindowUserIo.h"

#include <QQueue>
#include <QStringList>

// The window's own user interface with the modal parts answered from queues:
// questions get the next answer (No when none is left), notices and error
// boxes are recorded instead of shown. Every status text is recorded too.
class RecordingUserIo : public WindowUserIo
{
public:
    using WindowUserIo::WindowUserIo;
    RecordingUserIo(const RecordingUserIo&) = delete;
    RecordingUserIo& operator=(const RecordingUserIo&) = delete;
    ~RecordingUserIo() override { setUserIo(nullptr); }

    void install() { setUserIo(this); }

    QQueue<bool> answers;
    QStringList questions;
    QStringList notices;
    QStringList errors;
    QStringList statusHistory;

    void setStatusText(const QString& text) override
    {
        statusHistory << text;
        WindowUserIo::setStatusText(text);
    }
    bool ask(const QString& text, bool defaultYes) override
    {
        questions << text + (defaultYes ? QStringLiteral(" [Yes]") : QStringLiteral(" [No]"));
        return answers.isEmpty() ? false : answers.dequeue();
    }
    void notify(const QString& text) override { notices << text; }
    void errorBox(const QString& text) override { errors << text; }
};
