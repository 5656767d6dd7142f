/*
 * Asks for the parts of a PostgreSQL server address and turns them into one URL. Each edit of a
 * field runs update(), which builds the address anew through address() and addressOf(), shows it
 * as a preview and allows connecting only when it is not empty. Nothing is stored besides the
 * widgets, so address() reflects what they hold at the moment of the call.
 */
#include "app/ServerDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
// PostgreSQL's default port: the port box starts with it, and addressOf leaves it out of the URL.
constexpr int kUsualPort = 5432;
}

ServerDialog::ServerDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmServer"));
    setWindowTitle(tr("Подключение к серверу"));
    auto* intro = new QLabel(tr("Общая база данных команды на сервере PostgreSQL. Пароль берётся из файла "
                                "~/.pgpass, а если его там нет, спрашивается при подключении и нигде не "
                                "сохраняется."),
                             this);
    intro->setWordWrap(true);

    m_host = new QLineEdit(QStringLiteral("localhost"), this);
    m_host->setObjectName(QStringLiteral("txtHost"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("txtPort"));
    m_port->setRange(1, 65535);
    m_port->setValue(kUsualPort);
    m_database = new QLineEdit(this);
    m_database->setObjectName(QStringLiteral("txtDatabase"));
    // LOGNAME is used only when USER is not set at all; with neither, the field starts empty.
    m_user = new QLineEdit(qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME")), this);
    m_user->setObjectName(QStringLiteral("txtUser"));
    m_requireTls = new QCheckBox(tr("Только шифрованное соединение (TLS)"), this);
    m_requireTls->setObjectName(QStringLiteral("chkRequireTls"));
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("lblAddress"));
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(tr("Сервер:"), m_host);
    form->addRow(tr("Порт:"), m_port);
    form->addRow(tr("База данных:"), m_database);
    form->addRow(tr("Пользователь:"), m_user);
    form->addRow(QString(), m_requireTls);
    form->addRow(tr("Адрес:"), m_preview);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("Подключиться"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    for (QLineEdit* edit : {m_host, m_database, m_user})
        connect(edit, &QLineEdit::textChanged, this, &ServerDialog::update);
    connect(m_port, &QSpinBox::valueChanged, this, &ServerDialog::update);
    connect(m_requireTls, &QCheckBox::toggled, this, &ServerDialog::update);
    // The starting values were filled in before the signals were connected, so the first preview
    // and button state need this call. It uses m_preview and m_buttons, which must exist by now;
    // with no database named yet, the connect button starts disabled.
    update();
    m_database->setFocus();
    resize(460, sizeHint().height());
}

QString ServerDialog::address() const
{
    return addressOf(m_host->text(), m_port->value(), m_database->text(), m_user->text(), m_requireTls->isChecked());
}

QString ServerDialog::addressOf(const QString& host, int port, const QString& database, const QString& user,
                                bool requireTls)
{
    const QString db = database.trimmed();
    // The database is the one required part. A name of spaces only counts as missing, and the
    // empty result is what update() takes as "cannot connect yet".
    if (db.isEmpty())
        return QString();
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    const QString h = host.trimmed();
    url.setHost(h.isEmpty() ? QStringLiteral("localhost") : h);
    if (port != kUsualPort)
        url.setPort(port);
    if (!user.trimmed().isEmpty())
        url.setUserName(user.trimmed());
    // The slash separates the path from the host; QUrl treats a URL with a host and a path lacking
    // it as invalid.
    url.setPath(QLatin1Char('/') + db);
    if (requireTls)
        url.setQuery(QStringLiteral("sslmode=require"));
    // Spaces and non-ASCII letters come out percent-encoded, so a database "my db" ends the
    // address as /my%20db.
    return url.toString(QUrl::FullyEncoded);
}

void ServerDialog::update()
{
    const QString a = address();
    m_preview->setText(a.isEmpty() ? tr("(укажите базу данных)") : a);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!a.isEmpty());
}
