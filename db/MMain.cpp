/*
 * Shows status and error messages through the UserIo object, pauses while events keep being
 * handled, and turns values into pieces of SQL text. Typed or timed status text goes through Wait,
 * so event handlers may run, and may change the status line, before such a call returns. GetScalar
 * works on the connection of Db() and reports failures as KvError; the text helpers touch no
 * database.
 */
#include "db/MMain.h"

#include "analysis/KvError.h"
#include "db/CDb.h"
#include "db/UserIo.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <chrono>
#include <optional>
#include <thread>

void ShowStatus(const QString& text, double pause, bool typed, bool bold)
{
    UserIo& io = userIo();
    // An untyped text that is already shown returns before the bold flag and the pause are
    // applied.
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
    // Two characters are added per step: "Готово" grows as "Го", "Гото", "Готово". Each step first
    // compares the line with left(i), which the step before wrote, because a handler run by Wait
    // may have replaced it.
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
    // The cancelling and silent kinds skip only the box; the busy state is still cleared above and
    // the status line still reset below.
    if (number != KvError::Kind::Cancelled && number != KvError::Kind::SilentOther && number != KvError::Kind::DialogCancelled) {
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
        ShowError(context, KvError::Kind::General, QString::fromLocal8Bit(error.what()));
}

void Wait(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 limitNs = static_cast<qint64>(seconds * 1e9);
    // Events are handled every few milliseconds; in between the thread
    // sleeps, so a pause costs next to no processor time.
    constexpr qint64 sliceNs = 2'000'000;
    // Events are handled before the time is checked, so even Wait(0) handles them once.
    while (true) {
        userIo().processEvents();
        const qint64 left = limitNs - timer.nsecsElapsed();
        if (left < 0)
            break;
        // Sleeps for the rest of the time but at most 2 ms; the added nanosecond keeps the sleep
        // above zero when left is exactly 0.
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(left + 1, sliceNs)));
    }
}

// --- SQL and value helpers -------------------------------------------------

QVariant GetScalar(const QString& sql)
{
    return GetScalar(sql, {});
}

QVariant GetScalar(const QString& sql, const QVariantList& binds)
{
    QSqlDatabase con = Db().Con();
    if (!con.isOpen())
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    QSqlQuery q(con);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw KvError(q.lastError().text(), KvError::Kind::Database);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw KvError(q.lastError().text(), KvError::Kind::Database);
    // A statement that returns no rows by nature and a SELECT that finds none both give an invalid
    // QVariant, which Nz turns into its default.
    if (q.isSelect() && q.next())
        return q.value(0);
    return QVariant();
}

QString SqlText(const QVariant& value)
{
    // Null becomes the empty literal '' and not the keyword NULL. Inner quotes are doubled, so
    // O'Neil gives 'O''Neil'.
    QString text = value.isNull() ? QString() : value.toString();
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString SqlName(const QString& name)
{
    QString text = name;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

namespace {

// A date (and time) of a value: a QDate/QDateTime, or a text in ISO order
// (year first) or the Russian day.month.year order, with an optional time.
std::optional<QDateTime> readDateTime(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
    }
    if (value.typeId() == QMetaType::QDate) {
        const QDate d = value.toDate();
        return d.isValid() ? std::optional<QDateTime>(QDateTime(d, QTime(0, 0))) : std::nullopt;
    }
    // The three separators need not match each other, and the middle number is the month in both
    // orders.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,4})[-./](\d{1,2})[-./](\d{1,4})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(value.toString());
    if (!m.hasMatch())
        return std::nullopt;
    int year = 0, month = m.captured(2).toInt(), day = 0;
    QString yearText;
    // Four digits in front mean year first; otherwise the day leads. So 2024-03-05 and 5.3.24 are
    // both 5 March 2024, while 12.31.2024 fails the validity check below with month 31.
    if (m.captured(1).size() == 4) {
        yearText = m.captured(1);
        day = m.captured(3).toInt();
        if (m.captured(3).size() > 2)
            return std::nullopt;
    } else {
        day = m.captured(1).toInt();
        yearText = m.captured(3);
        if (m.captured(1).size() > 2 || yearText.size() == 3)
            return std::nullopt;
    }
    year = yearText.toInt();
    // Years of one or two digits pivot at 30: 29 becomes 2029 and 30 becomes 1930.
    if (yearText.size() <= 2)
        year += year < 30 ? 2000 : 1900;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    // Missing seconds count as 0. An impossible time such as 25:00 rejects the whole value instead
    // of falling back to midnight.
    if (m.hasCaptured(4)) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time);
}

} // namespace

QString SqlDate(const QVariant& value, const QString& delimiter)
{
    const auto dt = readDateTime(value);
    // An unreadable value gives an empty string without delimiters, so a caller building SQL has
    // to handle that case.
    if (!dt)
        return QString();
    return delimiter + dt->date().toString(QStringLiteral("yyyy-MM-dd")) + delimiter;
}

QString SqlDateTime(const QVariant& value, const QString& delimiter)
{
    const auto dt = readDateTime(value);
    if (!dt)
        return QString();
    // A value without a time gets midnight: 5.3.24 with the delimiter ' gives '2024-03-05
    // 00:00:00'.
    return delimiter + dt->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + delimiter;
}

QString Nz(const QVariant& value, const QVariant& defaultValue)
{
    // Empty text counts as missing just like null, but a number 0 is kept as "0".
    if (value.isNull() || !value.isValid() || value.toString().isEmpty())
        return defaultValue.isNull() ? QString() : defaultValue.toString();
    return value.toString();
}

bool HasField(const QSqlRecord& record, const QString& fieldName)
{
    // The names are compared with case, unlike QSqlRecord::contains, which ignores it.
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i) == fieldName)
            return true;
    }
    return false;
}
