#pragma once

#include "hart_sim_frame_codec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

// What the simulated field device is and what it reports.
struct HartSimDeviceConfig
{
    int pollingAddress = 0;               // answers short frames at this address (0..63)
    bool hart5Layout = false;             // command 0 in the 12-byte layout instead of the 22-byte one
    quint16 expandedDeviceType = 0x2606;  // command 0 bytes 1-2 (manufacturer and type byte in the 12-byte layout)
    quint16 manufacturerId = 0x0026;      // command 0 bytes 17-18 (22-byte layout only)
    quint32 deviceId = 0x123456;          // 24 bits
    quint8 universalRevision = 7;
    quint8 deviceRevision = 3;
    quint8 softwareRevision = 2;
    quint8 hardwareRevision = 1;          // 5 bits
    quint8 physicalSignalingCode = 0;     // 3 bits
    quint8 flags = 0;
    quint8 requestPreambles = 5;          // minimum preambles the device asks of the master
    quint8 responsePreambles = 5;         // preambles in front of every answer
    quint8 maxDeviceVariables = 4;
    quint16 configChangeCounter = 0;
    quint8 extendedDeviceStatus = 0;
    quint16 privateLabelDistributor = 0x0026;
    quint8 deviceProfile = 1;
    quint8 deviceStatus = 0;              // field device status byte of every answer

    // Dynamic variables for commands 1, 2 and 3.
    float loopCurrent = 12.0f;            // mA
    float percentOfRange = 50.0f;
    quint8 unitCodes[4] = {32, 32, 32, 32};
    float values[4] = {25.0f, 26.5f, 101.3f, 0.0f};

    // Configuration the device keeps. Read by commands 7, 12, 13, 15, 16 and 20; written by 6, 17,
    // 18, 19, 22, 34, 35, 44 and 47, whose answers echo the request data. Every accepted write
    // (also 43, 45, 46, 82, 108 and 109, which store nothing here) adds one to configChangeCounter
    // and sets the "configuration changed" bit 0x40 of deviceStatus; command 38 clears the bit, 40
    // only fixes the loop current. A request with too few data bytes gets response code 5 and
    // changes nothing; while writeProtectCode is 1 every write gets code 7.
    quint8 loopCurrentMode = 1;                                        // command 6 byte 1, command 7
    QByteArray message = QByteArray::fromHex("820820").repeated(8);   // 24 bytes packed ASCII (blanks)
    QByteArray tag = QByteArray::fromHex("820820").repeated(2);       // 6 bytes packed ASCII
    QByteArray descriptor = QByteArray::fromHex("820820").repeated(4); // 12 bytes packed ASCII
    QByteArray date = QByteArray::fromHex("0101") + char(124);         // day, month, year - 1900
    quint32 finalAssemblyNumber = 0;                                   // 24 bits
    QByteArray longTag = QByteArray(32, '\0');                         // ISO Latin-1, zero-padded
    quint8 alarmSelectionCode = 0;                                     // command 15 byte 0
    quint8 transferFunctionCode = 0;                                   // byte 1
    quint8 rangeUnitsCode = 32;                                        // byte 2
    float upperRangeValue = 100.0f;                                    // bytes 3-6
    float lowerRangeValue = 0.0f;                                      // bytes 7-10
    float dampingValue = 0.5f;                                         // bytes 11-14, seconds
    quint8 writeProtectCode = 0;                                       // byte 15
    quint8 analogChannelFlags = 0;                                     // byte 17
    float fixedCurrent = 0.0f;                                         // command 40; 0: not fixed

    // Process data beyond commands 1 and 2. Command 3 answers with the loop current and the first
    // `command3Variables` dynamic variables (1..4: 9, 14, 19 or 24 bytes); a `command3Length` of 0
    // or more cuts or zero-pads that answer to so many bytes (13: a malformed answer). Commands 9
    // and 33 answer the device variable codes of the request (at most 8 and 4; none: code 5):
    // codes 0..3 and 246..249 (PV, SV, TV, QV) read the dynamic variables, any other code reads
    // `otherVariableUnitCode` and `otherVariableValue`. A NaN in `values` goes out as it is.
    int command3Variables = 4;
    int command3Length = -1;
    quint8 otherVariableUnitCode = 32;
    float otherVariableValue = 7.25f;
};

// A misbehaviour the simulator shows for one command.
struct HartSimFault
{
    enum class Kind {
        None,
        Silence,       // no answer at all
        ResponseCode,  // answer with `responseCode`; with `keepPayload` the normal payload follows
        Delayed,       // `count` answers with `responseCode` (33 or 34), then the real answer
        PartialFrame,  // only the first `partialLength` bytes of the answer, then silence
        BadCheckByte,  // the answer with its check byte inverted
        WrongCommand,  // the answer carrying command number + 1
        LateAnswer,    // the real answer, `delayMs` after the request
        Garbage,       // `garbage` bytes, then the real answer
        GarbageOnly,   // `garbage` bytes and no answer
        AlteredPayload, // the real answer with payload byte `payloadIndex` inverted (a read-back that differs)
    };

    Kind kind = Kind::None;
    quint8 responseCode = 0;
    bool keepPayload = false;  // ResponseCode: send the normal payload after the code
    int count = 0;
    int partialLength = 0;
    int delayMs = 0;
    int payloadIndex = 0;      // AlteredPayload: the byte after response code and status to invert
    QByteArray garbage;
    int times = -1;            // requests the fault applies to before it clears itself; -1 forever

    static HartSimFault silence(int times = -1);
    static HartSimFault withResponseCode(quint8 code, bool keepPayload = false, int times = -1);
    static HartSimFault delayed(int count, quint8 code = 33, int times = -1);
    static HartSimFault partialFrame(int length, int times = -1);
    static HartSimFault badCheckByte(int times = -1);
    static HartSimFault wrongCommand(int times = -1);
    static HartSimFault lateAnswer(int delayMs, int times = -1);
    static HartSimFault garbageBytes(const QByteArray& bytes, bool thenAnswer = true, int times = -1);
    static HartSimFault alteredPayload(int times = -1);
    // The real answer with payload byte `index` inverted, for a value the read-back compares.
    static HartSimFault alteredPayloadByte(int index, int times = -1);
};

Q_DECLARE_METATYPE(HartSimFault)

// A HART field device behind a pseudo-terminal. The production side opens slavePath() like any
// serial port; the simulator reads requests from the master side on the Qt event loop and answers
// short frames at its polling address and long frames at its unique address: command 0 (22- or
// 12-byte layout), commands 1, 2 and 3, the configuration reads and writes (see
// HartSimDeviceConfig), and every command that has a canned answer. Every received frame is
// recorded.
class HartDeviceSimulator : public QObject
{
    Q_OBJECT

public:
    explicit HartDeviceSimulator(QObject* parent = nullptr);
    ~HartDeviceSimulator() override;

    // Opens the pseudo-terminal. False with a message when the system refuses one.
    bool start(QString* error = nullptr);
    // Closes both ends: an open serial port on the slave sees the device vanish.
    void stop();
    bool isRunning() const { return masterFd >= 0; }
    QString slavePath() const { return path; }

    HartSimDeviceConfig& config() { return device; }
    const HartSimDeviceConfig& config() const { return device; }
    void setConfig(const HartSimDeviceConfig& config) { device = config; }

    // The 5-byte long-frame address (without master and burst bits).
    QByteArray uniqueAddress() const;
    // The command-0 payload after response code and status, in the configured layout.
    QByteArray command0Payload() const;

    // A canned answer for any command number (also extended numbers through command 31); the
    // payload follows the response code and status byte. A canned answer of command 0..3 replaces
    // the built-in one.
    void setCannedResponse(int command, const QByteArray& payload, quint8 responseCode = 0);
    void removeCannedResponse(int command);

    void setFault(int command, const HartSimFault& fault);
    void clearFault(int command);
    void clearFaults();

    // Every frame received, in order, answered or not.
    QList<HartSimFrame> requests() const { return received; }
    QList<int> requestCommands() const;
    void clearRequests() { received.clear(); }
    // Every byte received from the master side, in order.
    QByteArray receivedBytes() const { return receivedStream; }

    // Paces the line like a UART at this baud rate with 11 bits a byte (start, 8 data, parity,
    // stop), in both directions: the device takes in a request byte by byte at that rate and its
    // bytes reach the serial port no faster. 0 (the default) passes bytes on at once.
    void setLinePacing(int baudRate);
    int linePacing() const { return pacingBaud; }

    // Further devices on the same line, each answering short frames at its own polling address
    // and long frames at its own unique address (give each its own device identifier). Canned
    // answers, faults and the request record are shared by all devices.
    void addDevice(const HartSimDeviceConfig& config);
    QList<HartSimDeviceConfig>& otherDevices() { return others; }

    // A burst frame (frame type 1) of command 1, 2, 3 or 33 with the device's process data and
    // `responseCode`, as a device in burst mode sends it unasked; command 33 carries the codes
    // 246..249. An empty `address` sends it from the unique address with the burst-mode bit 0x40
    // of the first byte set; a 1-byte address makes a short frame, a 5-byte one a long frame from
    // that address (a foreign device).
    QByteArray burstFrame(int command, quint8 responseCode = 0, const QByteArray& address = QByteArray()) const;
    void sendBurst(int command, quint8 responseCode = 0, const QByteArray& address = QByteArray());

    // Writes arbitrary bytes towards the serial port (burst frames, noise).
    void sendRaw(const QByteArray& bytes);
    // A whole answer frame for a request, as the device would send it without faults.
    QByteArray answerFor(const HartSimFrame& request) const;

signals:
    void requestReceived(int command, const QByteArray& frame);
    void bytesSent(const QByteArray& bytes);

private:
    struct Canned
    {
        QByteArray payload;
        quint8 code = 0;
    };
    struct FaultState
    {
        HartSimFault fault;
        int delayedSent = 0;
    };

    // Bytes waiting for their time on a paced line; each is due one byte time after the one before.
    struct PacedBytes
    {
        QByteArray bytes;
        qint64 firstDueNs = 0;

        void add(const QByteArray& more, qint64 nowNs, qint64 byteNs);
        QByteArray takeDue(qint64 nowNs, qint64 byteNs);
    };

    void readMaster();
    void takeInRequestBytes(const QByteArray& chunk);
    void pumpPacedLine();
    qint64 pacedByteNs() const;
    void flushOutgoing();
    void handleRequest(const HartSimFrame& request);
    bool addressedToDevice(const HartSimFrame& request) const;
    QByteArray responseFrame(const HartSimFrame& request, int command, quint8 code,
                             const QByteArray& payload) const;
    bool builtInPayload(int command, QByteArray* payload) const;
    // Response code and payload of the answer to `request` without faults.
    void answerPayload(const HartSimFrame& request, QByteArray* payload, quint8* code) const;
    // The answer of a write command to `request` (echo or error code); false for other commands.
    bool writeAnswer(const HartSimFrame& request, QByteArray* payload, quint8* code) const;
    // Stores what a write request changes, when its answer code is 0.
    void applyWrite(const HartSimFrame& request);
    // The answer of command 9 or 33 to `request`; false for other commands.
    bool deviceVariablesAnswer(const HartSimFrame& request, QByteArray* payload, quint8* code) const;
    // Unit code and value of one device variable code.
    void deviceVariable(quint8 code, quint8* unit, float* value) const;
    // What the device addressed by `request` sends now and, for a late answer, `laterMs` later.
    void handleAddressedRequest(const HartSimFrame& request, QList<QByteArray>* now, QByteArray* later,
                                int* laterMs);

    HartSimDeviceConfig device;
    int masterFd = -1;
    int slaveFd = -1;
    QString path;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    QByteArray outgoing;
    HartSimFrameDecoder decoder;
    QHash<int, Canned> canned;
    QHash<int, FaultState> faults;
    QList<HartSimFrame> received;
    QByteArray receivedStream;
    int pacingBaud = 0;
    QElapsedTimer lineClock;
    QTimer* pacingTimer = nullptr;
    PacedBytes pacedIn;
    PacedBytes pacedOut;
    QList<HartSimDeviceConfig> others;
};
