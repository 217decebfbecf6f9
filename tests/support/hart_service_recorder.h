#pragma once

#include "hart_communication_service.h"

#include <QList>
#include <QObject>
#include <QStringList>

// Logs every signal of a HartCommunicationService in one ordered list, so that tests check the
// real order across signals. Entries read like "transactionStarted(1,0)"; byte arguments are
// shown as hex text, e.g. "incompleteFrameObserved(FF FF 06)".
class HartServiceRecorder : public QObject
{
    Q_OBJECT

public:
    explicit HartServiceRecorder(HartCommunicationService* service, QObject* parent = nullptr);

    QStringList events() const { return log; }
    // The events so far, and forgets them.
    QStringList take();
    void clear() { log.clear(); }
    int count(const QString& signalName) const;

    QList<HartFrame> observedFrames() const { return frames; }
    QList<HartFrame> completedFrames() const { return completed; }
    QList<QByteArray> transmittedRequests() const { return transmitted; }

private:
    QStringList log;
    QList<HartFrame> frames;
    QList<HartFrame> completed;
    QList<QByteArray> transmitted;
};
