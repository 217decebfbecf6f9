#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>

// One HART frame as it travels on the wire, received or parsed:
// preambles (0xFF), delimiter, short or long address, expansion bytes, command,
// byte count, data and the XOR check byte.
struct HartFrame
{
    QByteArray rawBytes;          // the whole frame, leading preambles through the check byte
    int preambleCount = 0;        // 0xFF bytes before the delimiter
    quint8 delimiter = 0;
    quint8 frameType = 0;         // delimiter & 0x07: 1 burst (BACK), 2 request (STX), 6 response (ACK)
    bool longAddress = false;     // delimiter bit 7
    QByteArray address;           // 5 bytes (long form) or 1 byte (short form)
    QByteArray expansionBytes;    // 0..3 bytes
    quint8 command = 0;
    int extendedCommand = -1;     // 16-bit number carried by command 31, -1 when absent
    quint8 byteCount = 0;
    QByteArray data;
    quint8 checksum = 0;          // as received
    quint8 computedChecksum = 0;  // XOR from the delimiter through the last data byte
    bool checksumValid = false;
    bool isResponse = false;      // burst frame or ACK

    QString addressText() const;
    QString payloadText() const;
    QString summary() const;
};

Q_DECLARE_METATYPE(HartFrame)

// Registers HartFrame and QList<HartFrame> with the meta-type system so that they can
// travel in queued signals. Safe to call any number of times.
void registerHartFrameMetaType();

// Cuts a received byte stream into frames. Bytes that do not form a frame yet stay
// pending (at most 4096 after a call, at most 32 when they are all preambles).
class HartFrameParser
{
public:
    QList<HartFrame> append(const QByteArray& bytes);
    void clear();
    QByteArray pendingData() const;

private:
    struct ResyncCandidate
    {
        qint64 runStart = 0;   // stream offset of the candidate's first preamble
        qint64 delimiter = 0;  // stream offset of the candidate's delimiter
        qint64 needed = 0;     // stream offset that must be present before it can be judged
    };

    qint64 countLeadingPreambles();
    qint64 findResyncPoint(qint64 headDelimiter);
    bool judgeCandidate(ResyncCandidate* candidate, bool* accepted) const;
    void dropFront(qint64 count);
    void resetSearch();

    QByteArray buffer;

    // Memory of work already done on the same bytes, so that a frame arriving in small
    // chunks is not searched again from its start on every call. Offsets count in the whole
    // stream since the last clear(); streamBase is the offset of buffer[0].
    qint64 streamBase = 0;
    qint64 knownPreambles = 0;    // lower bound of the 0xFF run at buffer[0]
    qint64 searchHead = -1;       // delimiter offset the search memory belongs to
    qint64 searchPos = 0;         // where the resynchronisation walk goes on
    qint64 searchRun = 0;         // 0xFF bytes already counted from searchPos
    qint64 pendingNeededMin = 0;  // smallest `needed` among pendingCandidates
    QVector<ResyncCandidate> pendingCandidates;  // not yet judgeable, in stream order
};

int hartFrameCommandNumber(const HartFrame& frame);
int hartFrameResponseDataOffset(const HartFrame& frame);
QByteArray hartFrameResponseData(const HartFrame& frame);

bool hartResponseIsDelayed(quint8 code);
bool hartCommandSupportsDelayedResponse(int command);
bool hartCommandResponseIsWarning(int command, quint8 code);

bool parseHexText(const QString& text, QByteArray* out, QString* error);
QString bytesToHex(const QByteArray& bytes);
QString hartResponseStatusText(quint8 code);
QString hartDeviceStatusText(quint8 status);
