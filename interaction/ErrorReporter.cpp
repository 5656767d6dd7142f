#include "interaction/ErrorReporter.h"

#include "analysis/KvError.h"
#include "interaction/StatusLine.h"
#include "interaction/UserIo.h"

void showError(const QString& context, int number, const QString& description)
{
    UserIo& io = userIo();
    io.setBusy(false);
    if (number != KvError::Kind::Cancelled && number != KvError::Kind::SilentOther && number != KvError::Kind::DialogCancelled) {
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
    if (const auto* kv = dynamic_cast<const KvError*>(&error))
        showError(context, kv->number(), kv->description());
    else
        showError(context, KvError::Kind::General, QString::fromLocal8Bit(error.what()));
}
