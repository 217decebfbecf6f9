/*
 * Connects one lambda per service signal and turns each emission into a text entry in log, so the
 * order of the entries is the order in which the slots ran. Observed frames, completed responses
 * and transmitted bytes are also kept whole in lists of their own. take() and clear() empty only
 * the log; those lists keep growing for the recorder's lifetime.
 */
#include "hart_service_recorder.h"

HartServiceRecorder::HartServiceRecorder(HartCommunicationService* service, QObject* parent)
    : QObject(parent)
{
    using Service = HartCommunicationService;
    // With this as the context object, the connections end when either the service or the recorder
    // is destroyed.
    connect(service, &Service::frameObserved, this, [this](const HartFrame& frame) {
        frames.append(frame);
        log << QStringLiteral("frameObserved");
    });
    connect(service, &Service::incompleteFrameObserved, this, [this](const QByteArray& data) {
        log << QStringLiteral("incompleteFrameObserved(%1)").arg(bytesToHex(data));
    });
    connect(service, &Service::traceFrameObserved, this, [this](const HartFrame&, quint64 id) {
        log << QStringLiteral("traceFrameObserved(%1)").arg(id);
    });
    connect(service, &Service::traceIncompleteFrameObserved, this, [this](const QByteArray& data, quint64 id) {
        log << QStringLiteral("traceIncompleteFrameObserved(%1,%2)").arg(bytesToHex(data)).arg(id);
    });
    connect(service, &Service::requestTransmitted, this,
            [this](quint64 id, int command, const QByteArray& bytes, int retry) {
                transmitted.append(bytes);
                log << QStringLiteral("requestTransmitted(%1,%2,%3)").arg(id).arg(command).arg(retry);
            });
    connect(service, &Service::transactionStarted, this, [this](quint64 id, int command, const QByteArray&) {
        log << QStringLiteral("transactionStarted(%1,%2)").arg(id).arg(command);
    });
    connect(service, &Service::transactionDelayed, this, [this](quint64 id, int command, quint8 code, int retry) {
        log << QStringLiteral("transactionDelayed(%1,%2,%3,%4)").arg(id).arg(command).arg(code).arg(retry);
    });
    connect(service, &Service::transactionCompleted, this, [this](quint64 id, const HartFrame& response) {
        completed.append(response);
        log << QStringLiteral("transactionCompleted(%1)").arg(id);
    });
    connect(service, &Service::transactionTimedOut, this, [this](quint64 id, int command) {
        log << QStringLiteral("transactionTimedOut(%1,%2)").arg(id).arg(command);
    });
    connect(service, &Service::transactionFailed, this, [this](quint64 id, int command, const QString& message) {
        // The free-form message goes in last, since a later arg() would replace any %1-like text
        // inside it.
        log << QStringLiteral("transactionFailed(%1,%2,%3)").arg(id).arg(command).arg(message);
    });
    connect(service, &Service::queueDepthChanged, this, [this](int count) {
        log << QStringLiteral("queueDepthChanged(%1)").arg(count);
    });
}

QStringList HartServiceRecorder::take()
{
    const QStringList events = log;
    log.clear();
    return events;
}

// Looks at the current log only, so events removed by take() are not counted. The opening bracket
// keeps a name from matching a longer one that starts the same; the plain comparison catches
// entries without arguments, such as frameObserved.
int HartServiceRecorder::count(const QString& signalName) const
{
    int matches = 0;
    for (const QString& event : log) {
        if (event == signalName || event.startsWith(signalName + QLatin1Char('(')))
            ++matches;
    }
    return matches;
}
