/*
 * Turns a caught error into what the user sees: the exception overload reduces any std::exception
 * to a kind and a text, then the other overload decides from the kind whether a box appears before
 * the status line is reset.
 */
#include "interaction/ErrorReporter.h"

#include "analysis/KvError.h"
#include "interaction/StatusLine.h"
#include "interaction/UserIo.h"

void showError(const QString& context, KvError::Kind kind, const QString& description)
{
    UserIo& io = userIo();
    io.setBusy(false);
    if (kind != KvError::Kind::Cancelled && kind != KvError::Kind::SilentOther &&
        kind != KvError::Kind::DialogCancelled) {
        QString text = QStringLiteral("ERROR");
        if (!context.isEmpty())
            text += QStringLiteral(" in ") + context;
        text += QStringLiteral(": ") + description;
        io.errorBox(text);
    }
    showStatus(QStringLiteral("Готово"));
}

void showError(const QString& context, const std::exception& error)
{
    // An exception that is not a KvError carries no kind, so it is treated as General and gets a
    // box.
    if (const auto* kv = dynamic_cast<const KvError*>(&error))
        showError(context, kv->kind(), kv->description());
    else
        showError(context, KvError::Kind::General, QString::fromLocal8Bit(error.what()));
}
