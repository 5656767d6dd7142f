#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// "Подключиться к серверу...": a team's collection on a PostgreSQL server,
// named by its server, port, database and user. No password is asked here:
// it comes from the user's ~/.pgpass, or the connection asks for it once.
class ServerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ServerDialog(QWidget* parent = nullptr);

    // The address to open ("postgresql://user@host:port/db"); empty while
    // the fields name no database.
    QString address() const;
    // The address of the fields: the port left out when it is the server's
    // usual one, names percent-encoded, "?sslmode=require" when only an
    // encrypted connection will do.
    static QString addressOf(const QString& host, int port, const QString& database, const QString& user,
                             bool requireTls);

private:
    void update();

    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QCheckBox* m_requireTls;
    QLabel* m_preview;
    QDialogButtonBox* m_buttons;
};
