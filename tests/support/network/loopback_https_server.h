#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

class QTcpServer;

// An HTTP/1.1 server on 127.0.0.1 inside the test process, over TLS with a self-signed certificate
// for 127.0.0.1 that is made at test time with the `openssl` command (or over plain TCP, to stand
// for an insecure redirect target; or over TLS with a second certificate that no client in the
// process is ever told to trust, to stand for a server that is not who it claims to be). It answers every request with the response set for its path
// (404 when none) and closes the connection after the body; bodies are streamed in bounded pieces,
// from memory or from a file, so a body of hundreds of megabytes costs no memory.
//
//     LoopbackHttpsServer server;
//     QVERIFY2(server.startTrusted(&error), qPrintable(error)); // clients accept its certificate
//     server.setResponse("/latest.json", LoopbackHttpsServer::Response::ok(json));
//     QUrl url = server.url("/latest.json");
//
// A response may lie about itself on purpose: a Content-Length and a body that disagree with what
// a manifest announces, any status (206, 302 to a plain address, 404), any content type; and it
// may stall after some bytes or trickle the body a few bytes at a time, so a client's deadlines
// can be shown to hold.
class LoopbackHttpsServer : public QObject
{
    Q_OBJECT

public:
    // UntrustedTls: TLS with a certificate for 127.0.0.1 that trustCertificate() never adds, so a
    // client refuses the handshake before any request reaches the server.
    enum class Security { Tls, Plain, UntrustedTls };

    struct Response
    {
        int statusCode = 200;
        QList<QPair<QByteArray, QByteArray>> headers; // besides Content-Length and Connection
        QByteArray body;                              // sent when bodyFile is empty
        QString bodyFile;                             // streamed from this file when set
        // Bytes of the body to send before the connection is left open without a word (-1: all);
        // the client's own time-out has to end such a transfer.
        qint64 stallAfter = -1;
        // Body bytes sent per tick of `trickleIntervalMs` after the head (0: as fast as the client
        // reads); the connection closes after the last piece.
        qint64 trickleBytes = 0;
        int trickleIntervalMs = 0;

        static Response ok(const QByteArray& body,
                           const QByteArray& contentType = QByteArrayLiteral("application/octet-stream"));
        static Response file(const QString& path);
        // Status 200 announcing all of `body`, of which only the first `sentBytes` are sent.
        static Response stalled(const QByteArray& body, qint64 sentBytes);
        // Status 200 announcing all of `body`, sent `bytesPerTick` bytes every `intervalMs`.
        static Response trickled(const QByteArray& body, qint64 bytesPerTick, int intervalMs);
        static Response status(int code, const QByteArray& body = {},
                               const QByteArray& contentType = QByteArrayLiteral("text/plain"));
        static Response redirect(int code, const QUrl& location);
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;                   // as sent, with any query
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    explicit LoopbackHttpsServer(Security security = Security::Tls, QObject* parent = nullptr);
    ~LoopbackHttpsServer() override;

    // Listens on 127.0.0.1 at a free port; for TLS it first makes (once per process) the
    // certificate and key.
    bool start(QString* error);
    // start() and, for TLS, trustCertificate(): what a test of an HTTPS client needs. An untrusted
    // server only starts.
    bool startTrusted(QString* error);
    quint16 port() const;
    // "https://127.0.0.1:<port><path>" ("http://" for a plain server).
    QUrl url(const QString& path) const;

    void setResponse(const QString& path, const Response& response);
    void clearResponses();

    QList<Request> requests() const { return received; }
    int requestCount() const { return int(received.size()); }
    void clearRequests() { received.clear(); }

    // The process-wide test certificate for 127.0.0.1 and its key (made on first use); `untrusted`
    // gives the other one, with its own key and subject, that is never trusted.
    static bool testCertificate(QSslCertificate* certificate, QSslKey* key, QString* error,
                                bool untrusted = false);
    // Adds the test certificate to QSslConfiguration's default configuration, so every client in
    // the process trusts this server without ignoring any SSL error.
    static bool trustCertificate(QString* error = nullptr);

private:
    class Connection;
    friend class Connection;

    void acceptConnection(qintptr descriptor);
    Response responseFor(const QByteArray& path) const;

    Security security;
    QTcpServer* listener = nullptr;
    QHash<QString, Response> responses;
    QList<Request> received;
    QSslCertificate certificate;
    QSslKey key;
};
