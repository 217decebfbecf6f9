/*
 * Passes each request to the standard network access manager and notes it down together with the
 * reply it produced.
 */
#include "recording_network_access_manager.h"

#include <QNetworkProxy>

RecordingNetworkAccessManager::RecordingNetworkAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
{
    // Tests talk to 127.0.0.1 only; no proxy from the environment may stand in between.
    setProxy(QNetworkProxy::NoProxy);
}

QNetworkReply* RecordingNetworkAccessManager::createRequest(Operation operation,
                                                            const QNetworkRequest& request,
                                                            QIODevice* outgoingData)
{
    // The reply has to exist before the record is appended, since the record keeps a guarded
    // pointer to it.
    QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    requests.append({operation, request, reply});
    return reply;
}
