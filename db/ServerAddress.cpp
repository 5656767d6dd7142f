#include "db/ServerAddress.h"

#include "db/PostgresEngine.h"

#include <QRegularExpression>
#include <QSqlError>

#include <libpq-fe.h>

#include <map>

namespace {

struct OptionsDeleter
{
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};

// The options the address sets, by keyword; false with libpq's text in error.
bool parseAddress(const QString& address, std::map<QByteArray, QString>* options, QString* error)
{
    char* message = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsDeleter> parsed(
        PQconninfoParse(address.toUtf8().constData(), &message));
    if (!parsed) {
        if (error)
            *error = message ? QString::fromUtf8(message).trimmed() : QStringLiteral("неверный адрес сервера");
        PQfreemem(message);
        return false;
    }
    for (const PQconninfoOption* o = parsed.get(); o->keyword; ++o) {
        if (o->val)
            (*options)[QByteArray(o->keyword)] = QString::fromUtf8(o->val);
    }
    return true;
}

QString quoted(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString keyValueText(const std::map<QByteArray, QString>& options)
{
    QStringList parts;
    for (const auto& [key, value] : options)
        parts << QString::fromLatin1(key) + QLatin1Char('=') + quoted(value);
    return parts.join(QLatin1Char(' '));
}

bool isUri(const QString& name)
{
    return name.startsWith(QLatin1String("postgresql://")) || name.startsWith(QLatin1String("postgres://"));
}

} // namespace

bool isServerAddress(const QString& name)
{
    if (isUri(name.trimmed()))
        return true;
    // key=value options begin with a keyword libpq knows.
    static const QRegularExpression keyword(QStringLiteral("^\\s*([a-z_]+)\\s*="));
    const QRegularExpressionMatch m = keyword.match(name);
    if (!m.hasMatch())
        return false;
    const QByteArray key = m.captured(1).toLatin1();
    const std::unique_ptr<PQconninfoOption, OptionsDeleter> defaults(PQconndefaults());
    for (const PQconninfoOption* o = defaults.get(); o && o->keyword; ++o) {
        if (key == o->keyword)
            return true;
    }
    return false;
}

QString withoutPassword(const QString& name)
{
    if (!isServerAddress(name))
        return name;
    QString trimmed = name.trimmed();
    if (isUri(trimmed)) {
        // "scheme://user:secret@host..." and "?password=secret" / "&password=secret".
        static const QRegularExpression userInfo(QStringLiteral("^(postgres(?:ql)?://[^@/?]*?):[^@/?]*@"));
        static const QRegularExpression option(QStringLiteral("([?&])password=[^&]*(&?)"));
        QString text = trimmed;
        text.replace(userInfo, QStringLiteral("\\1@"));
        text.replace(option, QStringLiteral("\\1"));
        if (text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('&')))
            text.chop(1);
        return text;
    }
    std::map<QByteArray, QString> options;
    if (!parseAddress(trimmed, &options, nullptr)) {
        // Unreadable: keep nothing that may follow "password".
        static const QRegularExpression rest(QStringLiteral("password\\s*=.*$"));
        return QString(trimmed).remove(rest).trimmed();
    }
    if (options.erase("password") == 0)
        return trimmed;
    return keyValueText(options);
}

QString serverDisplayName(const QString& address)
{
    std::map<QByteArray, QString> options;
    if (!parseAddress(address, &options, nullptr))
        return withoutPassword(address);
    auto value = [&](const char* key) {
        const auto it = options.find(key);
        return it == options.end() ? QString() : it->second;
    };
    QString text;
    if (!value("service").isEmpty())
        text = QStringLiteral("service ") + value("service");
    if (!value("host").isEmpty() || !value("hostaddr").isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += value("host").isEmpty() ? value("hostaddr") : value("host");
        if (!value("port").isEmpty())
            text += QLatin1Char(':') + value("port");
    } else if (text.isEmpty()) {
        text = QStringLiteral("localhost");
    }
    if (!value("dbname").isEmpty())
        text += QLatin1Char('/') + value("dbname");
    return text;
}

bool serverConnectionOptions(const QString& address, QString* options, QString* error)
{
    std::map<QByteArray, QString> parsed;
    if (!parseAddress(address.trimmed(), &parsed, error))
        return false;
    parsed.try_emplace("sslmode", QStringLiteral("prefer"));
    parsed.try_emplace("connect_timeout", QStringLiteral("10"));
    // The program speaks UTF-8; the driver sets it too.
    parsed["client_encoding"] = QStringLiteral("UTF8");
    *options = keyValueText(parsed);
    return true;
}

QSqlDatabase openServerConnection(const QString& connectionName, const QString& address, const QString& password,
                                  QString* error, bool* needsPassword)
{
    if (needsPassword)
        *needsPassword = false;
    const QString server = serverDisplayName(address);
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Не удалось подключиться к серверу ") + server + QStringLiteral(": ") + why;
        if (QSqlDatabase::contains(connectionName)) {
            {
                QSqlDatabase db = QSqlDatabase::database(connectionName, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(connectionName);
        }
        return QSqlDatabase();
    };
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return fail(QStringLiteral("нет драйвера PostgreSQL для Qt (Debian: пакет libqt6sql6-psql)"));
    QString options, why;
    if (!serverConnectionOptions(address, &options, &why))
        return fail(why);
    QString refused;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setConnectOptions(options);
        if (!password.isEmpty())
            db.setPassword(password);
        if (db.open()) {
            // The password given is the connection's alone.
            db.setPassword(QString());
        } else {
            const QString driverText = db.lastError().databaseText().trimmed();
            refused = driverText.isEmpty() ? db.lastError().text() : driverText;
            if (needsPassword && password.isEmpty()) {
                // The driver drops the connection it failed with: ask libpq itself.
                PGconn* probe = PQconnectdb(options.toUtf8().constData());
                *needsPassword = PQconnectionNeedsPassword(probe) != 0;
                PQfinish(probe);
            }
        }
    }
    if (!refused.isEmpty())
        return fail(refused);
    // The collection's own operators (LIKE as ours, db/ServerSchema.h) come
    // before the server's catalogue, which is otherwise searched first.
    {
        const std::unique_ptr<Engine> engine = postgresEngineOf(QSqlDatabase::database(connectionName, false));
        if (!engine ||
            !engine->exec("SELECT set_config('search_path', current_setting('search_path') || ', pg_catalog', false)"))
            return fail(engine ? engine->errorText() : QStringLiteral("нет связи с сервером"));
    }
    return QSqlDatabase::database(connectionName, false);
}

QString notOnServerYet(const QString& what, const QString& address)
{
    return what + QStringLiteral(" пока работает только с файлом базы данных, не с базой на сервере ") +
           serverDisplayName(address);
}
