#include "loopback_https_server.h"

#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

constexpr qsizetype kMaximumRequestHead = 64 * 1024;
constexpr qint64 kPieceBytes = 64 * 1024;
constexpr qint64 kMaximumQueuedBytes = 256 * 1024;

// Passes the raw descriptor on, so the server can build a QSslSocket where QTcpServer would create
// a QTcpSocket. incoming must be set before listen(), as calling an empty std::function throws.
class Listener : public QTcpServer
{
public:
    std::function<void(qintptr)> incoming;

protected:
    void incomingConnection(qintptr descriptor) override { incoming(descriptor); }
};

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 203: return QByteArrayLiteral("Non-Authoritative Information");
    case 206: return QByteArrayLiteral("Partial Content");
    case 301: return QByteArrayLiteral("Moved Permanently");
    case 302: return QByteArrayLiteral("Found");
    case 307: return QByteArrayLiteral("Temporary Redirect");
    case 404: return QByteArrayLiteral("Not Found");
    case 500: return QByteArrayLiteral("Internal Server Error");
    default: return QByteArrayLiteral("Status");
    }
}

// Only the header's own name is lowercased, so name must be given in lowercase.
bool hasHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    for (const auto& header : headers) {
        if (header.first.toLower() == name) {
            return true;
        }
    }
    return false;
}

struct CertificateStore
{
    QMutex mutex;
    bool made = false;
    QSslCertificate certificate;
    QSslKey key;
    QString error;
};

CertificateStore& certificateStore(bool untrusted)
{
    static CertificateStore trusted;
    static CertificateStore other;
    return untrusted ? other : trusted;
}

// Runs the openssl command-line tool into a temporary folder and loads the two PEM files. The
// folder disappears when the function returns, so both must be read into memory here.
bool makeCertificate(const QString& subject, QSslCertificate* certificate, QSslKey* key, QString* error)
{
    QTemporaryDir directory;
    if (!directory.isValid()) {
        *error = QStringLiteral("no temporary folder for the test certificate");
        return false;
    }
    const QString certificatePath = directory.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = directory.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key unencrypted, so it loads without a passphrase. The subjectAltName
    // carries the IP address because clients check the host in the URL against it.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   subject, QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certificatePath});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl req failed: %1 %2")
                     .arg(openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    QFile certificateFile(certificatePath);
    QFile keyFile(keyPath);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the test certificate");
        return false;
    }
    *certificate = QSslCertificate(certificateFile.readAll(), QSsl::Pem);
    *key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (certificate->isNull() || key->isNull()) {
        *error = QStringLiteral("the test certificate or key does not load (TLS backend: %1)")
                     .arg(QSslSocket::activeBackend());
        return false;
    }
    return true;
}

} // namespace

// One client connection: reads one request head, answers it, closes after the body.
class LoopbackHttpsServer::Connection : public QObject
{
public:
    Connection(LoopbackHttpsServer* server, QSslSocket* socket)
        : QObject(server), server(server), socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this] { readRequest(); });
        connect(socket, &QSslSocket::bytesWritten, this, [this] { pump(); });
        // With TLS, data waits first as plain text and then as encrypted text. send() counts both,
        // so a drop in either may make room for more.
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
        connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
        connect(&trickle, &QTimer::timeout, this, [this] { send(trickleBytes); });
        connect(socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (this->socket->state() == QAbstractSocket::UnconnectedState) {
                deleteLater();
            }
        });
    }

private:
    void readRequest()
    {
        // Bytes after the first head are read only to be thrown away, so they do not pile up in
        // the socket.
        if (answering) {
            socket->readAll();
            return;
        }
        head += socket->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head.size() > kMaximumRequestHead) {
                socket->abort();
            }
            return;
        }
        // Must be set before respond(), because send() does nothing without it.
        answering = true;
        const QList<QByteArray> lines = head.left(end).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
        }
        server->received.append(request);
        respond(server->responseFor(request.path));
    }

    void respond(const Response& response)
    {
        qint64 bodySize = response.body.size();
        // A file takes the place of body. If it cannot be opened, the client sees the connection
        // break with no status line.
        if (!response.bodyFile.isEmpty()) {
            file.setFileName(response.bodyFile);
            if (!file.open(QIODevice::ReadOnly)) {
                socket->abort();
                return;
            }
            bodySize = file.size();
        } else {
            body = response.body;
        }
        // A body of 1000 bytes with stallAfter 300 announces 1000, sends 300 and then keeps the
        // connection open. Any stallAfter of 0 or more prevents the closing, even one beyond the
        // body's end.
        remaining = response.stallAfter >= 0 ? qMin(bodySize, response.stallAfter) : bodySize;
        closeAfterBody = response.stallAfter < 0;
        trickleBytes = response.trickleBytes;

        QByteArray headText = "HTTP/1.1 " + QByteArray::number(response.statusCode) + ' '
            + reasonPhrase(response.statusCode) + "\r\n";
        for (const auto& header : response.headers) {
            headText += header.first + ": " + header.second + "\r\n";
        }
        // A Content-Length given by the test is kept as it is, so it may disagree with the body.
        if (!hasHeader(response.headers, "content-length")) {
            headText += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
        }
        headText += "Connection: close\r\n\r\n";
        socket->write(headText);
        if (trickleBytes > 0) {
            trickle.start(qMax(1, response.trickleIntervalMs));
            return;
        }
        pump();
    }

    void pump()
    {
        // Trickled bodies are sent by the timer alone; refilling here would defeat the slow pace.
        if (trickleBytes <= 0) {
            send(-1);
        }
    }

    // Writes up to `limit` bytes of the body (-1: as many as the socket's queue takes).
    void send(qint64 limit)
    {
        if (!answering || closing || socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        // A limit of -1 never reaches 0; a positive one counts down. With 25 bytes left and 10 per
        // tick, three ticks send 10, 10 and 5. A full queue ends the loop, and the next pump() or
        // tick resumes it.
        while (remaining > 0 && limit != 0
               && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kMaximumQueuedBytes) {
            const qint64 length = qMin(qMin(remaining, kPieceBytes), limit > 0 ? limit : kPieceBytes);
            QByteArray piece;
            if (file.isOpen()) {
                piece = file.read(length);
                // The file gave less than its size promised, so the announced length cannot be
                // met; breaking off tells the client.
                if (piece.isEmpty()) {
                    socket->abort();
                    return;
                }
            } else {
                piece = body.mid(bodyOffset, length);
                bodyOffset += piece.size();
            }
            socket->write(piece);
            remaining -= piece.size();
            if (limit > 0) {
                limit -= piece.size();
            }
        }
        // An empty body also ends here on the first call. closing is set before disconnecting, so
        // that later signals cannot start a second close; data already queued is still written out
        // first.
        if (remaining == 0 && closeAfterBody) {
            trickle.stop();
            closing = true;
            socket->disconnectFromHost();
        }
    }

    LoopbackHttpsServer* server;
    QSslSocket* socket;
    QByteArray head;
    QByteArray body;
    qsizetype bodyOffset = 0;
    QFile file;
    // Body bytes not yet passed to the socket, counted only up to the stall point.
    qint64 remaining = 0;
    QTimer trickle;
    qint64 trickleBytes = 0;
    bool answering = false;
    bool closeAfterBody = true;
    bool closing = false;
};

LoopbackHttpsServer::Response LoopbackHttpsServer::Response::ok(const QByteArray& body,
                                                                const QByteArray& contentType)
{
    return status(200, body, contentType);
}

// Only the path is stored; the file is opened anew for each request, so it must still exist then.
LoopbackHttpsServer::Response LoopbackHttpsServer::Response::file(const QString& path)
{
    Response response = status(200, {}, QByteArrayLiteral("application/octet-stream"));
    response.bodyFile = path;
    return response;
}

LoopbackHttpsServer::Response LoopbackHttpsServer::Response::stalled(const QByteArray& body, qint64 sentBytes)
{
    Response response = ok(body);
    response.stallAfter = sentBytes;
    return response;
}

LoopbackHttpsServer::Response LoopbackHttpsServer::Response::trickled(const QByteArray& body, qint64 bytesPerTick,
                                                                     int intervalMs)
{
    Response response = ok(body);
    // At least 1, since 0 would mean an ordinary, untrickled response.
    response.trickleBytes = qMax<qint64>(1, bytesPerTick);
    response.trickleIntervalMs = intervalMs;
    return response;
}

LoopbackHttpsServer::Response LoopbackHttpsServer::Response::status(int code, const QByteArray& body,
                                                                    const QByteArray& contentType)
{
    Response response;
    response.statusCode = code;
    response.body = body;
    response.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    return response;
}

LoopbackHttpsServer::Response LoopbackHttpsServer::Response::redirect(int code, const QUrl& location)
{
    Response response = status(code, QByteArrayLiteral("moved"));
    response.headers.append({QByteArrayLiteral("Location"), location.toEncoded()});
    return response;
}

LoopbackHttpsServer::LoopbackHttpsServer(Security security, QObject* parent)
    : QObject(parent), security(security)
{
}

LoopbackHttpsServer::~LoopbackHttpsServer() = default;

// Each kind of certificate is made on first use and shared by the whole process. The outputs are
// written only on success; error may be null.
bool LoopbackHttpsServer::testCertificate(QSslCertificate* certificate, QSslKey* key, QString* error,
                                          bool untrusted)
{
    CertificateStore& store = certificateStore(untrusted);
    QMutexLocker locker(&store.mutex);
    if (!store.made) {
        // Set before the attempt, so a failed openssl run is not repeated for every test.
        store.made = true;
        makeCertificate(untrusted ? QStringLiteral("/CN=127.0.0.1/O=Untrusted loopback")
                                  : QStringLiteral("/CN=127.0.0.1"),
                        &store.certificate, &store.key, &store.error);
    }
    if (store.certificate.isNull()) {
        if (error) {
            *error = store.error;
        }
        return false;
    }
    *certificate = store.certificate;
    *key = store.key;
    return true;
}

// Changes Qt's process-wide default TLS configuration, so it affects connections that take that
// default later, not just this server's clients. The contains() check keeps repeated calls from
// adding the certificate again.
bool LoopbackHttpsServer::trustCertificate(QString* error)
{
    QSslCertificate certificate;
    QSslKey key;
    if (!testCertificate(&certificate, &key, error)) {
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!configuration.caCertificates().contains(certificate)) {
        configuration.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    return true;
}

// A second call on a running server does nothing and succeeds. The certificate is fetched before
// listening, because acceptConnection() needs it for the first client.
bool LoopbackHttpsServer::start(QString* error)
{
    if (listener) {
        return true;
    }
    if (security != Security::Plain) {
        if (!QSslSocket::supportsSsl()) {
            if (error) {
                *error = QStringLiteral("Qt has no working TLS backend here (available: %1)")
                             .arg(QSslSocket::availableBackends().join(QStringLiteral(", ")));
            }
            return false;
        }
        if (!testCertificate(&certificate, &key, error, security == Security::UntrustedTls)) {
            return false;
        }
    }
    auto* server = new Listener;
    server->setParent(this);
    server->incoming = [this](qintptr descriptor) { acceptConnection(descriptor); };
    // Port 0 lets the system pick a free one, so servers in parallel tests do not collide; port()
    // tells which.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        if (error) {
            *error = server->errorString();
        }
        delete server;
        return false;
    }
    // Set only once listening works, so after a failure start() can be tried again.
    listener = server;
    return true;
}

// An UntrustedTls server is started too, but its certificate stays out of the trusted set.
bool LoopbackHttpsServer::startTrusted(QString* error)
{
    return start(error) && (security != Security::Tls || trustCertificate(error));
}

quint16 LoopbackHttpsServer::port() const
{
    return listener ? listener->serverPort() : 0;
}

// Call after start(), as the port is 0 before. path must begin with a slash because it follows the
// port directly.
QUrl LoopbackHttpsServer::url(const QString& path) const
{
    const QString scheme = security == Security::Plain ? QStringLiteral("http") : QStringLiteral("https");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path));
}

void LoopbackHttpsServer::setResponse(const QString& path, const Response& response)
{
    responses.insert(path, response);
}

void LoopbackHttpsServer::clearResponses()
{
    responses.clear();
}

// For /a?x=1 this tries the key /a?x=1, then /a, then falls back to 404.
LoopbackHttpsServer::Response LoopbackHttpsServer::responseFor(const QByteArray& path) const
{
    const QString key = QString::fromUtf8(path);
    const auto exact = responses.constFind(key);
    if (exact != responses.constEnd()) {
        return *exact;
    }
    const auto withoutQuery = responses.constFind(key.section(QLatin1Char('?'), 0, 0));
    if (withoutQuery != responses.constEnd()) {
        return *withoutQuery;
    }
    return Response::status(404, QByteArrayLiteral("not found"));
}

void LoopbackHttpsServer::acceptConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Created before the handshake starts, so that its signal handlers are in place; the server
    // owns it as parent, so no pointer is kept.
    new Connection(this, socket);
    if (security != Security::Plain) {
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->startServerEncryption();
    }
}
