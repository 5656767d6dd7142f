/*
 * Answers one HTTP request per connection on the loopback address, driven by Qt signals, so the
 * owning thread must run an event loop. Bytes gather in a buffer per socket until headers and body
 * are complete; the request is then parsed, recorded and given to respond(), which tries the
 * registered handlers, then the fixture folder, then a 404 page. The reply is written and the
 * connection closed. start() must succeed before port(), baseUrl() or url() give a usable address,
 * while handlers may be added at any time before their request arrives.
 */
#include "tests/support/FixtureServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Text types carry no charset here, unlike the default in Response, so a fixture page has to
// declare its own encoding.
QByteArray contentTypeFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return "text/html";
    if (suffix == QLatin1String("txt"))
        return "text/plain";
    if (suffix == QLatin1String("css"))
        return "text/css";
    if (suffix == QLatin1String("js"))
        return "application/javascript";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("gif"))
        return "image/gif";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    return "application/octet-stream";
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The plus signs are replaced while the text is still encoded: "a+b%2Bc" becomes "a%20b%2Bc" and
// decodes to "a b+c". Inserting replaces an earlier value, so a repeated field keeps its last one.
void addFields(QMap<QString, QString>& form, const QUrlQuery& query)
{
    // Forms encode a space as "+"; a real plus sign comes as "%2B".
    QUrlQuery plain(query.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QLatin1String("%20")));
    for (const auto& item : plain.queryItems(QUrl::FullyDecoded))
        form.insert(item.first, item.second);
}

} // namespace

FixtureServer::FixtureServer(const QString& root, int timeLimitSeconds, QObject* parent)
    : QObject(parent), m_root(root), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FixtureServer::onNewConnection);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeLimitSeconds * 1000);
    // Closing ends listening only; sockets already accepted can still finish.
    connect(&m_deadline, &QTimer::timeout, this, [this]() {
        qWarning("FixtureServer: time limit reached, closing");
        m_server->close();
    });
}

FixtureServer::~FixtureServer()
{
    m_server->close();
}

bool FixtureServer::start()
{
    // Port 0 lets the system pick a free port, so servers running side by side do not collide.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return false;
    m_deadline.start();
    return true;
}

quint16 FixtureServer::port() const
{
    return m_server->serverPort();
}

QString FixtureServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl FixtureServer::url(const QString& pathAndQuery) const
{
    // Plain concatenation: pathAndQuery must begin with a slash.
    return QUrl(baseUrl() + pathAndQuery);
}

void FixtureServer::handle(const QString& path, Handler handler)
{
    // A second handler for the same path replaces the first.
    m_handlers.insert(path, std::move(handler));
}

void FixtureServer::serve(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    // Captures copies, so the caller's arrays may go away before a request comes.
    handle(path, [body, contentType](const Request&) {
        Response r;
        r.body = body;
        r.contentType = contentType;
        return r;
    });
}

FixtureServer::Response FixtureServer::html(const QByteArray& body, int status)
{
    Response r;
    r.status = status;
    r.body = body;
    return r;
}

FixtureServer::Response FixtureServer::redirect(const QString& location)
{
    Response r;
    r.status = 302;
    r.headers.insert("Location", location.toUtf8());
    return r;
}

void FixtureServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            // The buffers are keyed by pointer, so the entry must go before the socket is freed; a
            // new socket could get the same address. deleteLater() is used because the socket is
            // still emitting this signal.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FixtureServer::onReadyRead(QTcpSocket* socket)
{
    // The first read creates an empty entry; later reads append to it, since a request may arrive
    // in pieces.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // Without a method and a target there is nothing to answer: the connection closes and no
    // request is recorded.
    if (requestLine.size() < 2) {
        socket->disconnectFromHost();
        return;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing length counts as 0. The 4 is the blank line's "\r\n\r\n": with headerEnd 100 and
    // length 20, parsing waits for 124 bytes.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return; // the body is still coming
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();

    request.method = requestLine.at(0);
    const QUrl target(QString::fromLatin1(requestLine.at(1)));
    request.path = target.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(target);
    addFields(request.form, request.query);
    // The prefix test also accepts a type followed by "; charset=...". Body fields come after the
    // query's, so they win on equal names.
    if (request.method == "POST" &&
        request.headers.value("content-type").startsWith("application/x-www-form-urlencoded")) {
        QByteArray body = request.body;
        body.replace('+', ' ');
        addFields(request.form, QUrlQuery(QString::fromUtf8(body)));
    }
    // Recorded before the answer, so a test that has seen the reply finds its request here, 404s
    // included.
    m_requests.append(request);

    const Response response = respond(request);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n";
    for (auto it = response.headers.cbegin(); it != response.headers.cend(); ++it)
        out += it.key() + ": " + it.value() + "\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);
    // Closes only after the pending bytes are written, in line with the "Connection: close"
    // header.
    socket->disconnectFromHost();
}

FixtureServer::Response FixtureServer::respond(const Request& request) const
{
    // Handlers come first, so one registered for a fixture file's path hides that file.
    if (auto it = m_handlers.constFind(request.path); it != m_handlers.cend())
        return it.value()(request);
    if (!m_root.isEmpty()) {
        // cleanPath folds inner steps, "/a/../form.html" to "/form.html". The leading slash is
        // dropped because filePath() would return an absolute path unchanged instead of joining it
        // to the root.
        const QString relative = QDir::cleanPath(request.path).mid(1);
        const QString full = QDir(m_root).filePath(relative);
        // Only files inside the fixture folder.
        if (!relative.startsWith(QLatin1String("..")) && QFileInfo(full).isFile()) {
            QFile file(full);
            if (file.open(QIODevice::ReadOnly)) {
                Response r;
                r.contentType = contentTypeFor(full);
                r.body = file.readAll();
                return r;
            }
        }
    }
    return html("<html><head><title>404</title></head><body>Not found</body></html>", 404);
}
