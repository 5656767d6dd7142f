#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests that need web pages: it
// serves the files of a fixture folder and answers the paths a test registers
// (form submissions by GET or POST). It listens on a free port, stops with
// the object, and stops by itself after a time limit so that a hung test
// cannot keep it alive.
class FixtureServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;                     // "GET", "POST", ...
        QString path;                          // decoded path, "/find/form/"
        QUrlQuery query;                       // the address's query
        QMap<QString, QString> form;           // query fields, then POST fields (urlencoded), last wins
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QHash<QByteArray, QByteArray> headers; // extra headers, e.g. "Location"
    };
    using Handler = std::function<Response(const Request&)>;

    // root: folder whose files are served for paths no handler claims.
    explicit FixtureServer(const QString& root = QString(), int timeLimitSeconds = 120, QObject* parent = nullptr);
    ~FixtureServer() override;

    // Starts listening; false when no port could be had.
    bool start();
    quint16 port() const;
    // "http://127.0.0.1:PORT" without a trailing slash.
    QString baseUrl() const;
    QUrl url(const QString& pathAndQuery) const;

    // Answers requests for path (exact, without the query) with handler.
    void handle(const QString& path, Handler handler);
    // Serves fixed bytes at path.
    void serve(const QString& path, const QByteArray& body, const QByteArray& contentType = "text/html; charset=utf-8");

    // Every request answered so far, in order.
    const QList<Request>& requests() const { return m_requests; }

    static Response html(const QByteArray& body, int status = 200);
    static Response redirect(const QString& location);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    Response respond(const Request& request) const;

    QString m_root;
    QTcpServer* m_server = nullptr;
    QTimer m_deadline;
    QHash<QString, Handler> m_handlers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
};
