/*
 * Plays a HART device on the master side of a pseudo-terminal, while the code under test opens the
 * slave side as its serial port. Bytes read from the master go through the decoder; each frame is
 * logged, announced and passed to handleRequest(), which picks the addressed device, applies a
 * write, builds the answer and lets a configured fault distort it. Answers leave through
 * sendRaw(). With line pacing on, both directions pass through timed queues that pumpPacedLine()
 * empties. The work is driven by socket notifiers and timers, so an event loop must run.
 */
#include "hart_device_simulator.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstdlib>
#include <stdlib.h>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Appends the raw bits with the high byte first: 4.0 has the bits 0x40800000 and becomes 40 80 00
// 00.
void appendFloat(QByteArray* out, float value)
{
    quint32 bits = 0;
    static_assert(sizeof(bits) == sizeof(value), "IEEE-754 single");
    std::memcpy(&bits, &value, sizeof(bits));
    char bytes[4];
    qToBigEndian(bits, bytes);
    out->append(bytes, 4);
}

// Reads four bytes from `offset` without a bounds check. Callers rely on the minimum lengths of
// writeRequestLength(): command 35 reads floats at 1 and 5, hence its 9 bytes.
float floatFrom(const QByteArray& bytes, int offset)
{
    const quint32 bits = qFromBigEndian<quint32>(bytes.constData() + offset);
    float value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Request data bytes each write command needs at least; -1 for a command that is no write.
int writeRequestLength(int command)
{
    // This table also decides what counts as a write: a command missing here is passed over by
    // writeAnswer() and therefore changes nothing in applyWrite(). Zero is a valid length, for a
    // write that needs no data.
    switch (command) {
    case 6: return 1;
    case 17: return 24;
    // 6 bytes of tag, 12 of descriptor and 3 of date, the slices that applyWrite() cuts out.
    case 18: return 21;
    case 19: return 3;
    case 22: return 32;
    case 34: return 4;
    case 35: return 9;
    case 38: return 0;
    case 40: return 4;
    case 43: return 0;
    case 44: return 1;
    case 45: return 4;
    case 46: return 4;
    case 47: return 1;
    case 82: return 7;
    case 108: return 1;
    case 109: return 1;
    default: return -1;
    }
}

} // namespace

// `times` is how many requests the fault affects before it removes itself; a negative number keeps
// it until it is cleared. This holds for the other factories as well.
HartSimFault HartSimFault::silence(int times)
{
    HartSimFault fault;
    fault.kind = Kind::Silence;
    fault.times = times;
    return fault;
}

// The request is refused, so a write under this fault changes nothing. With `keepPayload` the
// canned or built-in data still follows the code.
HartSimFault HartSimFault::withResponseCode(quint8 code, bool keepPayload, int times)
{
    HartSimFault fault;
    fault.kind = Kind::ResponseCode;
    fault.responseCode = code;
    fault.keepPayload = keepPayload;
    fault.times = times;
    return fault;
}

// The first `count` requests get `code` without data, and the next one gets the real answer. That
// whole sequence uses up one of `times`: with count 2 and times 1, the third request is answered
// properly and the fault is gone.
HartSimFault HartSimFault::delayed(int count, quint8 code, int times)
{
    HartSimFault fault;
    fault.kind = Kind::Delayed;
    fault.count = count;
    fault.responseCode = code;
    fault.times = times;
    return fault;
}

// The length is clamped when the answer is sent, so at least the last byte is missing.
HartSimFault HartSimFault::partialFrame(int length, int times)
{
    HartSimFault fault;
    fault.kind = Kind::PartialFrame;
    fault.partialLength = length;
    fault.times = times;
    return fault;
}

HartSimFault HartSimFault::badCheckByte(int times)
{
    HartSimFault fault;
    fault.kind = Kind::BadCheckByte;
    fault.times = times;
    return fault;
}

HartSimFault HartSimFault::wrongCommand(int times)
{
    HartSimFault fault;
    fault.kind = Kind::WrongCommand;
    fault.times = times;
    return fault;
}

HartSimFault HartSimFault::lateAnswer(int delayMs, int times)
{
    HartSimFault fault;
    fault.kind = Kind::LateAnswer;
    fault.delayMs = delayMs;
    fault.times = times;
    return fault;
}

// The choice also decides whether a write takes effect: it does when the answer follows the
// garbage, and does not when the garbage stands alone.
HartSimFault HartSimFault::garbageBytes(const QByteArray& bytes, bool thenAnswer, int times)
{
    HartSimFault fault;
    fault.kind = thenAnswer ? Kind::Garbage : Kind::GarbageOnly;
    fault.garbage = bytes;
    fault.times = times;
    return fault;
}

HartSimFault HartSimFault::alteredPayload(int times)
{
    return alteredPayloadByte(0, times);
}

// An index outside the answer's payload leaves the answer unaltered.
HartSimFault HartSimFault::alteredPayloadByte(int index, int times)
{
    HartSimFault fault;
    fault.kind = Kind::AlteredPayload;
    fault.payloadIndex = index;
    fault.times = times;
    return fault;
}

HartDeviceSimulator::HartDeviceSimulator(QObject* parent)
    : QObject(parent)
{
}

HartDeviceSimulator::~HartDeviceSimulator()
{
    stop();
}

// Returns true at once when already running. A failure at any step goes through `fail`, which
// closes what was opened so far.
bool HartDeviceSimulator::start(QString* error)
{
    if (masterFd >= 0)
        return true;

    auto fail = [&](const char* what) {
        // Saved first, because the calls in stop() may overwrite errno.
        const int code = errno;
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(code)));
        stop();
        return false;
    };

    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    masterFd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (masterFd < 0)
        return fail("posix_openpt");
    if (::grantpt(masterFd) != 0)
        return fail("grantpt");
    if (::unlockpt(masterFd) != 0)
        return fail("unlockpt");
    const char* name = ::ptsname(masterFd);
    if (!name)
        return fail("ptsname");
    path = QString::fromLocal8Bit(name);

    // Keep one slave descriptor open for the simulator's lifetime: the master then never sees a
    // hang-up between two opens of the serial port, and the line is raw before anyone opens it.
    slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slaveFd < 0)
        return fail("open slave");
    termios tio {};
    // Without raw mode the terminal would echo the simulator's own bytes back to it and translate
    // some of them, for example 0x0D to 0x0A, which breaks binary frames.
    if (::tcgetattr(slaveFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slaveFd, TCSANOW, &tio);
    }

    // readMaster() and flushOutgoing() loop until the descriptor has no more to give or take; a
    // blocking one would freeze the event loop there.
    const int flags = ::fcntl(masterFd, F_GETFL);
    ::fcntl(masterFd, F_SETFL, flags | O_NONBLOCK);

    readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &HartDeviceSimulator::readMaster);
    writeNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    // An idle terminal is writable nearly all the time, so this notifier would fire without end.
    // flushOutgoing() enables it while bytes are waiting.
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &HartDeviceSimulator::flushOutgoing);
    return true;
}

// Copes with a half-finished start() and with repeated calls, since each resource is checked
// before it is released. The device's values, canned answers, faults and request log are kept.
void HartDeviceSimulator::stop()
{
    // Later deletion: stop() may run from a slot connected to one of the notifiers' own signals.
    for (QSocketNotifier* notifier : {readNotifier, writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readNotifier = nullptr;
    writeNotifier = nullptr;
    if (slaveFd >= 0)
        ::close(slaveFd);
    slaveFd = -1;
    if (masterFd >= 0)
        ::close(masterFd);
    masterFd = -1;
    // Leftovers are dropped so that a later start() does not send old bytes or join half a frame
    // to new data.
    outgoing.clear();
    decoder.clear();
    pacedIn = PacedBytes();
    pacedOut = PacedBytes();
    if (pacingTimer)
        pacingTimer->stop();
}

// Type 0x2606 with device ID 0x123456 gives 26 06 12 34 56. The top two bits of the first byte
// stay clear: they are flags of the frame, not part of the identity.
QByteArray HartDeviceSimulator::uniqueAddress() const
{
    QByteArray address;
    address.append(char((device.expandedDeviceType >> 8) & 0x3F));
    address.append(char(device.expandedDeviceType & 0xFF));
    address.append(char((device.deviceId >> 16) & 0xFF));
    address.append(char((device.deviceId >> 8) & 0xFF));
    address.append(char(device.deviceId & 0xFF));
    return address;
}

QByteArray HartDeviceSimulator::command0Payload() const
{
    QByteArray payload;
    payload.append(char(0xFE));
    payload.append(char(device.expandedDeviceType >> 8));
    payload.append(char(device.expandedDeviceType & 0xFF));
    payload.append(char(device.requestPreambles));
    payload.append(char(device.universalRevision));
    payload.append(char(device.deviceRevision));
    payload.append(char(device.softwareRevision));
    // Five bits of hardware revision above three bits of signaling code: revision 2 with code 1
    // gives 0x11.
    payload.append(char(((device.hardwareRevision & 0x1F) << 3) | (device.physicalSignalingCode & 0x07)));
    payload.append(char(device.flags));
    payload.append(char((device.deviceId >> 16) & 0xFF));
    payload.append(char((device.deviceId >> 8) & 0xFF));
    payload.append(char(device.deviceId & 0xFF));
    // The short layout ends here after 12 bytes; the long one adds 10 more, 22 in all.
    if (device.hart5Layout)
        return payload;
    payload.append(char(device.responsePreambles));
    payload.append(char(device.maxDeviceVariables));
    payload.append(char(device.configChangeCounter >> 8));
    payload.append(char(device.configChangeCounter & 0xFF));
    payload.append(char(device.extendedDeviceStatus));
    payload.append(char(device.manufacturerId >> 8));
    payload.append(char(device.manufacturerId & 0xFF));
    payload.append(char(device.privateLabelDistributor >> 8));
    payload.append(char(device.privateLabelDistributor & 0xFF));
    payload.append(char(device.deviceProfile));
    return payload;
}

// A canned answer takes precedence over every computed one, and it also keeps a write command from
// changing the device.
void HartDeviceSimulator::setCannedResponse(int command, const QByteArray& payload, quint8 responseCode)
{
    canned.insert(command, Canned {payload, responseCode});
}

void HartDeviceSimulator::removeCannedResponse(int command)
{
    canned.remove(command);
}

void HartDeviceSimulator::setFault(int command, const HartSimFault& fault)
{
    if (fault.kind == HartSimFault::Kind::None || fault.times == 0) {
        faults.remove(command);
        return;
    }
    // Replaces an earlier fault of this command and starts its count of delayed answers at zero.
    faults.insert(command, FaultState {fault, 0});
}

void HartDeviceSimulator::clearFault(int command)
{
    faults.remove(command);
}

void HartDeviceSimulator::clearFaults()
{
    faults.clear();
}

// Lists every decoded frame, including those that got no answer because of their address or check
// byte.
QList<int> HartDeviceSimulator::requestCommands() const
{
    QList<int> commands;
    for (const HartSimFrame& frame : received)
        commands.append(frame.requestCommandNumber());
    return commands;
}

// bytesSent is emitted when the bytes are accepted for sending, which may be before they reach the
// line. Bytes are dropped when the simulator is not running.
void HartDeviceSimulator::sendRaw(const QByteArray& bytes)
{
    if (masterFd < 0 || bytes.isEmpty())
        return;
    if (pacingBaud > 0) {
        pacedOut.add(bytes, lineClock.nsecsElapsed(), pacedByteNs());
        emit bytesSent(bytes);
        pumpPacedLine();
        return;
    }
    outgoing.append(bytes);
    emit bytesSent(bytes);
    flushOutgoing();
}

void HartDeviceSimulator::setLinePacing(int baudRate)
{
    // Zero or a negative rate turns pacing off.
    pacingBaud = qMax(0, baudRate);
    // The due times of both queues are readings of this clock, so it has to run before the first
    // paced byte and is not restarted when the rate changes.
    if (!lineClock.isValid())
        lineClock.start();
    if (!pacingTimer) {
        pacingTimer = new QTimer(this);
        pacingTimer->setSingleShot(true);
        pacingTimer->setTimerType(Qt::PreciseTimer);
        connect(pacingTimer, &QTimer::timeout, this, &HartDeviceSimulator::pumpPacedLine);
    }
    if (pacingBaud > 0)
        return;
    // Unpaced from now on: what waits goes through at once.
    pacingTimer->stop();
    // Both queues are emptied before their bytes are handled, because handling requests can send
    // answers through sendRaw(). The waiting output goes first, so older answers stay ahead of new
    // ones.
    const QByteArray out = pacedOut.bytes;
    const QByteArray in = pacedIn.bytes;
    pacedOut = PacedBytes();
    pacedIn = PacedBytes();
    if (!out.isEmpty()) {
        outgoing.append(out);
        flushOutgoing();
    }
    if (!in.isEmpty())
        takeInRequestBytes(in);
}

qint64 HartDeviceSimulator::pacedByteNs() const
{
    // Eleven bit times per byte: at 1200 baud that is 9166666 ns, about 9.2 ms.
    return pacingBaud > 0 ? 11 * qint64(1000000000) / pacingBaud : 0;
}

void HartDeviceSimulator::PacedBytes::add(const QByteArray& more, qint64 nowNs, qint64 byteNs)
{
    // On an idle line the first byte is due one byte time from now. When bytes are already
    // waiting, the new ones line up behind them and the due time stays as it is.
    if (bytes.isEmpty())
        firstDueNs = nowNs + byteNs;
    bytes.append(more);
}

QByteArray HartDeviceSimulator::PacedBytes::takeDue(qint64 nowNs, qint64 byteNs)
{
    if (bytes.isEmpty() || nowNs < firstDueNs || byteNs <= 0)
        return QByteArray();
    // One byte is due at firstDueNs and another after each further byte time. With firstDueNs 100,
    // byteNs 10 and nowNs 125, the bytes of 100, 110 and 120 are due: 25 / 10 + 1 = 3.
    const qsizetype count = qsizetype(qMin<qint64>(bytes.size(), (nowNs - firstDueNs) / byteNs + 1));
    const QByteArray due = bytes.left(count);
    bytes.remove(0, count);
    // Advances by whole byte times rather than to the current time, so late timer ticks do not add
    // up to a slower line. In the example above the next byte is due at 130.
    firstDueNs += count * byteNs;
    return due;
}

// Moves the bytes whose time has come in both directions and waits for the next one.
void HartDeviceSimulator::pumpPacedLine()
{
    if (pacingBaud <= 0 || masterFd < 0)
        return;
    const qint64 byteNs = pacedByteNs();
    const qint64 now = lineClock.nsecsElapsed();
    const QByteArray out = pacedOut.takeDue(now, byteNs);
    if (!out.isEmpty()) {
        outgoing.append(out);
        flushOutgoing();
    }
    const QByteArray in = pacedIn.takeDue(now, byteNs);
    if (!in.isEmpty())
        takeInRequestBytes(in);  // may answer, which comes back here through sendRaw
    // Handling the requests runs signal receivers, which may have stopped the simulator or turned
    // pacing off.
    if (masterFd < 0 || pacingBaud <= 0)
        return;

    // One timer serves both directions, so it is set for the earlier of the two due times.
    qint64 next = -1;
    for (const PacedBytes* waiting : {&pacedIn, &pacedOut}) {
        if (!waiting->bytes.isEmpty())
            next = next < 0 ? waiting->firstDueNs : qMin(next, waiting->firstDueNs);
    }
    if (next < 0) {
        pacingTimer->stop();
        return;
    }
    // Rounded up: a byte is never handed on before its time.
    const qint64 waitNs = qMax<qint64>(0, next - lineClock.nsecsElapsed());
    // A wait of 9166666 ns becomes 10 ms.
    pacingTimer->start(int((waitNs + 999999) / 1000000));
}

// Writes as much as the terminal takes. What does not fit stays in `outgoing`, and the write
// notifier calls this again when there is room.
void HartDeviceSimulator::flushOutgoing()
{
    while (masterFd >= 0 && !outgoing.isEmpty()) {
        const ssize_t written = ::write(masterFd, outgoing.constData(), size_t(outgoing.size()));
        if (written > 0) {
            outgoing.remove(0, int(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // On a real error the queue is dropped; otherwise the notifier would stay enabled and
        // retry forever.
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            outgoing.clear();
        break;
    }
    // The notifier is null after stop().
    if (writeNotifier)
        writeNotifier->setEnabled(!outgoing.isEmpty());
}

// Drains the descriptor completely before handling anything, since handling a request may lead to
// stop() and close it.
void HartDeviceSimulator::readMaster()
{
    QByteArray chunk;
    char buffer[512];
    while (masterFd >= 0) {
        const ssize_t count = ::read(masterFd, buffer, sizeof(buffer));
        if (count > 0) {
            chunk.append(buffer, int(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break;
    }
    if (chunk.isEmpty())
        return;
    if (pacingBaud > 0) {
        pacedIn.add(chunk, lineClock.nsecsElapsed(), pacedByteNs());
        pumpPacedLine();
        return;
    }
    takeInRequestBytes(chunk);
}

// A chunk may end in the middle of a frame or hold several. The raw stream is kept beside the
// decoded frames, so bytes that form no frame can be checked as well.
void HartDeviceSimulator::takeInRequestBytes(const QByteArray& chunk)
{
    receivedStream.append(chunk);
    const QList<HartSimFrame> frames = decoder.append(chunk);
    for (const HartSimFrame& frame : frames) {
        received.append(frame);
        emit requestReceived(frame.requestCommandNumber(), frame.raw);
        handleRequest(frame);
    }
}

bool HartDeviceSimulator::addressedToDevice(const HartSimFrame& request) const
{
    if (request.longAddress()) {
        const QByteArray own = uniqueAddress();
        if (request.address.size() != 5)
            return false;
        // The top two bits of the first byte are flags, so both sides are masked: A6 and 26 name
        // the same device. The other four bytes must match exactly.
        return (quint8(request.address.at(0)) & 0x3F) == (quint8(own.at(0)) & 0x3F)
            && request.address.mid(1) == own.mid(1);
    }
    return request.address.size() == 1
        && (quint8(request.address.at(0)) & 0x3F) == (device.pollingAddress & 0x3F);
}

// Appends to `payload` for most commands, so callers pass it in empty. False means that the
// command has no built-in answer and `payload` is untouched.
bool HartDeviceSimulator::builtInPayload(int command, QByteArray* payload) const
{
    switch (command) {
    case 0:
        *payload = command0Payload();
        return true;
    case 1:
        payload->append(char(device.unitCodes[0]));
        appendFloat(payload, device.values[0]);
        return true;
    case 2:
        appendFloat(payload, device.loopCurrent);
        appendFloat(payload, device.percentOfRange);
        return true;
    case 3: {
        appendFloat(payload, device.loopCurrent);
        // The answer holds 4 bytes of loop current and 5 per variable, so 14 bytes for two
        // variables and 24 for four.
        const int variables = qBound(1, device.command3Variables, 4);
        for (int i = 0; i < variables; ++i) {
            payload->append(char(device.unitCodes[i]));
            appendFloat(payload, device.values[i]);
        }
        // A length of zero or more forces the payload to exactly that size: two variables with
        // length 24 get 10 zero bytes appended, and with length 10 the last 4 bytes are cut. A
        // negative length leaves the natural size.
        if (device.command3Length >= 0) {
            if (payload->size() > device.command3Length)
                payload->truncate(device.command3Length);
            else
                payload->append(QByteArray(device.command3Length - payload->size(), '\0'));
        }
        return true;
    }
    case 7:
        payload->append(char(device.pollingAddress & 0x3F));
        payload->append(char(device.loopCurrentMode));
        return true;
    case 12:
        *payload = device.message;
        return true;
    case 13:
        *payload = device.tag + device.descriptor + device.date;
        return true;
    case 15:
        payload->append(char(device.alarmSelectionCode));
        payload->append(char(device.transferFunctionCode));
        payload->append(char(device.rangeUnitsCode));
        appendFloat(payload, device.upperRangeValue);
        appendFloat(payload, device.lowerRangeValue);
        appendFloat(payload, device.dampingValue);
        payload->append(char(device.writeProtectCode));
        payload->append(char(250)); // reserved
        payload->append(char(device.analogChannelFlags));
        return true;
    case 16:
        payload->append(char((device.finalAssemblyNumber >> 16) & 0xFF));
        payload->append(char((device.finalAssemblyNumber >> 8) & 0xFF));
        payload->append(char(device.finalAssemblyNumber & 0xFF));
        return true;
    case 20:
        *payload = device.longTag;
        return true;
    default:
        return false;
    }
}

// Judges a write and builds its reply without changing the device; applyWrite() does the changing.
// True means that the command is a write, even when it is refused, so the caller must look at
// `code`. Write protection is checked before the data length.
bool HartDeviceSimulator::writeAnswer(const HartSimFrame& request, QByteArray* payload, quint8* code) const
{
    const int command = request.requestCommandNumber();
    const int needed = writeRequestLength(command);
    if (needed < 0)
        return false;
    // The data after the extended command number of a command-31 request.
    const QByteArray data = request.command == 31 ? request.data.mid(2) : request.data;
    payload->clear();
    if (device.writeProtectCode == 1) {
        *code = 7; // in write protect mode
        return true;
    }
    if (data.size() < needed) {
        *code = 5; // too few data bytes received
        return true;
    }
    *code = 0;
    switch (command) {
    case 6:
        payload->append(char(quint8(data.at(0)) & 0x3F));
        // A request of one byte does not touch the loop current mode, so the reply reports the
        // present one.
        payload->append(data.size() >= 2 ? data.at(1) : char(device.loopCurrentMode));
        break;
    case 38: {
        // HART 7 sends the counter it last read; a stale one is refused.
        if (data.size() >= 2 && qFromBigEndian<quint16>(data.constData()) != device.configChangeCounter) {
            *code = 9; // configuration change counter mismatch
            break;
        }
        payload->append(char(device.configChangeCounter >> 8));
        payload->append(char(device.configChangeCounter & 0xFF));
        break;
    }
    default:
        *payload = data;
        break;
    }
    return true;
}

// Runs before the answer is built, and answerPayload() then judges the same request a second time.
// A change made here must therefore not turn an accepted request into a refused one.
void HartDeviceSimulator::applyWrite(const HartSimFrame& request)
{
    QByteArray echo;
    quint8 code = 0;
    // The same check that shapes the reply guards the change, so a refused write alters nothing,
    // and the slices below can count on enough data.
    if (!writeAnswer(request, &echo, &code) || code != 0)
        return;
    const int command = request.requestCommandNumber();
    const QByteArray data = request.command == 31 ? request.data.mid(2) : request.data;
    switch (command) {
    case 6:
        // The reply still carries the old address, because responseFrame() copies it from the
        // request.
        device.pollingAddress = quint8(data.at(0)) & 0x3F;
        if (data.size() >= 2)
            device.loopCurrentMode = quint8(data.at(1));
        break;
    case 17:
        device.message = data.left(24);
        break;
    case 18:
        device.tag = data.left(6);
        device.descriptor = data.mid(6, 12);
        device.date = data.mid(18, 3);
        break;
    case 19:
        // High byte first: 01 02 03 becomes 0x010203.
        device.finalAssemblyNumber = (quint32(quint8(data.at(0))) << 16) | (quint32(quint8(data.at(1))) << 8)
            | quint32(quint8(data.at(2)));
        break;
    case 22:
        device.longTag = data.left(32);
        break;
    case 34:
        device.dampingValue = floatFrom(data, 0);
        break;
    case 35:
        device.rangeUnitsCode = quint8(data.at(0));
        device.upperRangeValue = floatFrom(data, 1);
        device.lowerRangeValue = floatFrom(data, 5);
        break;
    case 38:
        // Clears the "configuration changed" bit and returns before the counter moves. With a new
        // counter value, the second check of this request would see a mismatch and refuse it.
        device.deviceStatus &= quint8(~0x40);
        return;
    case 40:
        device.fixedCurrent = floatFrom(data, 0);
        // A fixed output current is not configuration, so neither the counter nor the status bit
        // changes.
        return;
    case 44:
        // One unit serves both the range and the first variable.
        device.rangeUnitsCode = quint8(data.at(0));
        device.unitCodes[0] = quint8(data.at(0));
        break;
    case 47:
        device.transferFunctionCode = quint8(data.at(0));
        break;
    default:
        // Writes without a stored value still count as a configuration change below.
        break;
    }
    // The reply is built after this, so it already carries the changed status.
    ++device.configChangeCounter;
    device.deviceStatus |= 0x40;
}

QByteArray HartDeviceSimulator::responseFrame(const HartSimFrame& request, int command, quint8 code,
                                              const QByteArray& payload) const
{
    QByteArray data;
    data.append(char(code));
    data.append(char(device.deviceStatus));
    quint8 commandByte = quint8(command);
    // Numbers that do not fit in one byte travel under command 31, with the real number in front
    // of the payload: 520 becomes 02 08. A request that used this form is answered in the same
    // form.
    if (command > 255 || request.command == 31) {
        commandByte = 31;
        data.append(char((command >> 8) & 0xFF));
        data.append(char(command & 0xFF));
    }
    data.append(payload);
    // Bit 0x80 marks a long address, and the low bits 6 mark an answer from the device.
    const quint8 delimiter = request.longAddress() ? 0x86 : 0x06;
    return hartSimEncodeFrame(delimiter, request.address, commandByte, data, device.responsePreambles);
}

// Sources are tried in a fixed order: canned answer, write, device variables, built-in data. A
// command known to none of them gets code 64 and no data.
void HartDeviceSimulator::answerPayload(const HartSimFrame& request, QByteArray* payload, quint8* code) const
{
    const int command = request.requestCommandNumber();
    const auto cannedIt = canned.constFind(command);
    payload->clear();
    *code = 0;
    if (cannedIt != canned.constEnd()) {
        *payload = cannedIt->payload;
        *code = cannedIt->code;
        return;
    }
    if (writeAnswer(request, payload, code) || deviceVariablesAnswer(request, payload, code)
        || builtInPayload(command, payload))
        return;
    *code = 64; // command not implemented
}

QByteArray HartDeviceSimulator::answerFor(const HartSimFrame& request) const
{
    QByteArray payload;
    quint8 code = 0;
    answerPayload(request, &payload, &code);
    return responseFrame(request, request.requestCommandNumber(), code, payload);
}

// Added devices are asked in this order, and only when the primary is not addressed.
void HartDeviceSimulator::addDevice(const HartSimDeviceConfig& config)
{
    others.append(config);
}

void HartDeviceSimulator::deviceVariable(quint8 code, quint8* unit, float* value) const
{
    // Codes 246 to 249 are aliases for the variables 0 to 3, so 247 reads the same value as 1.
    // Codes outside both ranges share one configured unit and value.
    const int dynamic = code >= 246 && code <= 249 ? code - 246 : code;
    if (dynamic >= 0 && dynamic < 4) {
        *unit = device.unitCodes[dynamic];
        *value = device.values[dynamic];
        return;
    }
    *unit = device.otherVariableUnitCode;
    *value = device.otherVariableValue;
}

bool HartDeviceSimulator::deviceVariablesAnswer(const HartSimFrame& request, QByteArray* payload, quint8* code) const
{
    const int command = request.requestCommandNumber();
    if (command != 9 && command != 33)
        return false;
    // At most 8 codes are answered for command 9 and 4 for command 33; further ones are ignored.
    const QByteArray codes = (request.command == 31 ? request.data.mid(2) : request.data).left(command == 9 ? 8 : 4);
    payload->clear();
    if (codes.isEmpty()) {
        *code = 5; // too few data bytes received
        return true;
    }
    *code = 0;
    if (command == 9)
        payload->append(char(device.extendedDeviceStatus));
    // Command 33 gives 6 bytes per variable. Command 9 gives 8, plus one byte in front and four
    // behind: two variables make 1 + 16 + 4 = 21.
    for (const char variableCode : codes) {
        quint8 unit = 0;
        float value = 0;
        deviceVariable(quint8(variableCode), &unit, &value);
        payload->append(variableCode);
        if (command == 9)
            payload->append(char(0)); // classification: none
        payload->append(char(unit));
        appendFloat(payload, value);
        if (command == 9)
            payload->append(char(0xC0)); // status: good
    }
    if (command == 9)
        payload->append(QByteArray(4, '\0')); // time stamp
    return true;
}

// Canned answers and faults play no part here. A command without built-in data yields a frame with
// just the two status bytes.
QByteArray HartDeviceSimulator::burstFrame(int command, quint8 responseCode, const QByteArray& address) const
{
    QByteArray data;
    data.append(char(responseCode));
    data.append(char(device.deviceStatus));
    QByteArray payload;
    if (command == 33) {
        HartSimFrame request;
        request.command = 33;
        // Codes 246 to 249, the four dynamic variables. A burst has no request to take codes from,
        // so one is made up.
        request.data = QByteArray::fromHex("F6F7F8F9");
        quint8 code = 0;
        deviceVariablesAnswer(request, &payload, &code);
    } else {
        builtInPayload(command, &payload);
    }
    data.append(payload);
    QByteArray from = address;
    if (from.isEmpty()) {
        from = uniqueAddress();
        // Bit 0x40 marks the sender as being in burst mode: 26 becomes 66. An address given by the
        // caller is used as it is.
        from[0] = char(quint8(from.at(0)) | 0x40);
    }
    return hartSimEncodeFrame(from.size() == 5 ? 0x81 : 0x01, from, quint8(command), data, device.responsePreambles);
}

void HartDeviceSimulator::sendBurst(int command, quint8 responseCode, const QByteArray& address)
{
    sendRaw(burstFrame(command, responseCode, address));
}

void HartDeviceSimulator::handleRequest(const HartSimFrame& request)
{
    // Frame type 2 is a request from a master; other frames and those with a wrong check byte are
    // met with silence.
    if (request.frameType() != 2 || !request.checkValid)
        return;
    // Work out what to send first and send it afterwards: receivers of bytesSent may change the
    // faults or the devices while the bytes go out.
    QList<QByteArray> now;
    QByteArray later;
    int laterMs = 0;
    if (addressedToDevice(request)) {
        handleAddressedRequest(request, &now, &later, &laterMs);
    } else {
        // Another device on the line answers in the primary's place; the primary is back before
        // anything is sent.
        for (HartSimDeviceConfig& other : others) {
            // The helpers all read `device`, so swapping lets them work for the other device
            // unchanged, and a write is kept in its own entry after the swap back. Faults and
            // canned answers are looked up by command alone and apply to every device.
            std::swap(device, other);
            const bool addressed = addressedToDevice(request);
            if (addressed)
                handleAddressedRequest(request, &now, &later, &laterMs);
            std::swap(device, other);
            if (addressed)
                break;
        }
    }
    for (const QByteArray& bytes : now)
        sendRaw(bytes);
    // The timer is tied to this object and is dropped with it. After stop(), sendRaw() discards
    // the bytes.
    if (!later.isEmpty())
        QTimer::singleShot(laterMs, this, [this, later]() { sendRaw(later); });
}

// Applies the write and collects what to send without sending it: `now` goes out at once in list
// order, `later` after `laterMs`.
void HartDeviceSimulator::handleAddressedRequest(const HartSimFrame& request, QList<QByteArray>* now,
                                                 QByteArray* later, int* laterMs)
{
    const int command = request.requestCommandNumber();
    const auto faultIt = faults.find(command);
    // A write takes effect when the device answers it for real, even when the answer is then lost
    // or mangled on its way; a canned answer stands for a device that ignores the request.
    bool executes = !canned.contains(command);
    if (faultIt != faults.end()) {
        switch (faultIt->fault.kind) {
        case HartSimFault::Kind::Silence:
        case HartSimFault::Kind::GarbageOnly:
        case HartSimFault::Kind::ResponseCode:
            executes = false;
            break;
        case HartSimFault::Kind::Delayed:
            // The write waits for the real answer at the end of the delayed sequence, so interim
            // answers do not execute it.
            executes = executes && faultIt->delayedSent >= faultIt->fault.count;
            break;
        default:
            break;
        }
    }
    // Must come before answerFor(), so that the answer shows the device as it is after the write.
    if (executes)
        applyWrite(request);
    const QByteArray answer = answerFor(request);
    if (faultIt == faults.end()) {
        *now << answer;
        return;
    }

    // Work out what to send and update the fault's state first: receivers of bytesSent may change
    // the faults while the bytes go out.
    const HartSimFault fault = faultIt->fault;
    bool counts = true;
    switch (fault.kind) {
    case HartSimFault::Kind::None:
        *now << answer;
        break;
    case HartSimFault::Kind::Silence:
        break;
    case HartSimFault::Kind::ResponseCode: {
        QByteArray payload;
        if (fault.keepPayload) {
            const auto cannedIt = canned.constFind(command);
            if (cannedIt != canned.constEnd())
                payload = cannedIt->payload;
            else
                builtInPayload(command, &payload);
        }
        *now << responseFrame(request, command, fault.responseCode, payload);
        break;
    }
    case HartSimFault::Kind::Delayed:
        if (faultIt->delayedSent < fault.count) {
            ++faultIt->delayedSent;
            counts = false; // a delayed sequence counts once, with its real answer
            *now << responseFrame(request, command, fault.responseCode, QByteArray());
        } else {
            // Back to zero, so that the next request starts a new sequence when the fault has uses
            // left.
            faultIt->delayedSent = 0;
            *now << answer;
        }
        break;
    case HartSimFault::Kind::PartialFrame:
        *now << answer.left(qBound(0, fault.partialLength, int(answer.size()) - 1));
        break;
    case HartSimFault::Kind::BadCheckByte: {
        QByteArray bad = answer;
        // The inverted byte differs from the correct one whatever its value, so the check is sure
        // to fail.
        bad[bad.size() - 1] = char(~quint8(bad.at(bad.size() - 1)));
        *now << bad;
        break;
    }
    case HartSimFault::Kind::WrongCommand: {
        // A plain command wraps within one byte, so 255 becomes 0; an extended one just counts up.
        // The data remains that of the requested command.
        const int wrong = request.command == 31 ? command + 1 : (command + 1) & 0xFF;
        QByteArray payload;
        builtInPayload(command, &payload);
        *now << responseFrame(request, wrong, 0, payload);
        break;
    }
    case HartSimFault::Kind::LateAnswer:
        *later = answer;
        *laterMs = qMax(0, fault.delayMs);
        break;
    case HartSimFault::Kind::Garbage:
        *now << fault.garbage << answer;
        break;
    case HartSimFault::Kind::GarbageOnly:
        *now << fault.garbage;
        break;
    // The byte is inverted before the frame is encoded, so the fault lies in the data and not in
    // the check byte. The response code stays that of the real answer.
    case HartSimFault::Kind::AlteredPayload: {
        QByteArray payload;
        quint8 code = 0;
        answerPayload(request, &payload, &code);
        const int index = fault.payloadIndex;
        if (index >= 0 && index < payload.size())
            payload[index] = char(~quint8(payload.at(index)));
        *now << responseFrame(request, command, code, payload);
        break;
    }
    }

    // With times 2 the first use leaves 1 and the second removes the fault; a negative number is
    // not counted down. The iterator is still valid here because nothing since the lookup has
    // changed the map.
    if (counts && faultIt->fault.times > 0 && --faultIt->fault.times == 0)
        faults.erase(faultIt);
}
