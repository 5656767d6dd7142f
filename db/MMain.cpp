#include "db/MMain.h"

#include "analysis/KvError.h"
#include "db/UserIo.h"

#include <QElapsedTimer>

void ShowStatus(const QString& text, double pause, bool typed, bool bold)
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
            Wait(pause);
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
        Wait(0.001);
    }
}

void ShowError(const QString& context, int number, const QString& description)
{
    UserIo& io = userIo();
    io.setBusy(false);
    if (number != KvError::Cancelled && number != KvError::SilentOther && number != KvError::DialogCancelled) {
        QString text = QStringLiteral("ERROR");
        if (!context.isEmpty())
            text += QStringLiteral(" in ") + context;
        text += QStringLiteral(": ") + description;
        io.errorBox(text);
    }
    ShowStatus(QStringLiteral("Готово"));
}

void ShowError(const QString& context, const std::exception& error)
{
    if (const auto* kv = dynamic_cast<const KvError*>(&error))
        ShowError(context, kv->number(), kv->description());
    else
        ShowError(context, KvError::General, QString::fromLocal8Bit(error.what()));
}

void Wait(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 limitNs = static_cast<qint64>(seconds * 1e9);
    do {
        userIo().processEvents();
    } while (timer.nsecsElapsed() <= limitNs);
}
