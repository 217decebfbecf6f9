#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

// A real network access manager that keeps every request it is asked to send, so a test can read
// the headers and attributes the code under test set (user agent, redirect policy, time-out) or
// prove that nothing was sent at all. The requests still go out unchanged.
class RecordingNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    struct Sent
    {
        Operation operation;
        QNetworkRequest request;
        QPointer<QNetworkReply> reply; // null once the reply is gone
    };

    explicit RecordingNetworkAccessManager(QObject* parent = nullptr);

    QList<Sent> sent() const { return requests; }
    int sentCount() const { return int(requests.size()); }
    void clearSent() { requests.clear(); }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    QList<Sent> requests;
};
