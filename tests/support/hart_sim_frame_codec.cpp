/*
 * Builds HART frames from their fields and cuts a byte stream back into them, with one XOR routine
 * serving both directions. append() scans the buffer with start marking the end of the bytes
 * already dealt with, and removes those once at the end. A frame with a wrong check byte is still
 * returned, with checkValid false, so callers must look at that flag.
 */
#include "hart_sim_frame_codec.h"

namespace {

constexpr int maxBufferedBytes = 2048;

bool usableFrameType(quint8 delimiter)
{
    const int type = delimiter & 0x07;
    return type == 1 || type == 2 || type == 6;
}

} // namespace

// The high byte comes first: command 31 with data 02 01 gives 0x0201 = 513. With fewer than two
// data bytes the result is 31.
int HartSimFrame::requestCommandNumber() const
{
    if (command == 31 && data.size() >= 2)
        return (quint8(data.at(0)) << 8) | quint8(data.at(1));
    return command;
}

quint8 hartSimCheckByte(const QByteArray& bytes)
{
    quint8 check = 0;
    for (char byte : bytes)
        check ^= quint8(byte);
    return check;
}

QByteArray hartSimEncodeFrame(quint8 delimiter, const QByteArray& address, quint8 command,
                              const QByteArray& data, int preambles)
{
    QByteArray body;
    body.append(char(delimiter));
    body.append(address);
    body.append(char(command));
    body.append(char(quint8(data.size())));
    body.append(data.left(255));
    // The check byte covers the delimiter through the last data byte, so it is computed before the
    // preambles are put in front.
    body.append(char(hartSimCheckByte(body)));
    return QByteArray(preambles, char(0xFF)) + body;
}

QList<HartSimFrame> HartSimFrameDecoder::append(const QByteArray& bytes)
{
    buffer.append(bytes);
    QList<HartSimFrame> frames;
    int start = 0;
    for (;;) {
        // Find a run of at least two 0xFF followed by a usable delimiter.
        int run = 0;
        int pos = start;
        while (pos < buffer.size()) {
            if (quint8(buffer.at(pos)) == 0xFF) {
                ++run;
                ++pos;
                continue;
            }
            if (run >= 2 && usableFrameType(quint8(buffer.at(pos))))
                break;
            // Either a lone 0xFF or an unusable delimiter ends the run; counting starts again from
            // zero.
            run = 0;
            ++pos;
        }
        // With no run at the end, start becomes the buffer size and everything is dropped.
        if (pos >= buffer.size()) {
            // Keep only a trailing preamble run (a frame may be starting).
            start = pos - qMin(run, 32);
            break;
        }
        const int frameStart = pos - run;
        const quint8 delimiter = quint8(buffer.at(pos));
        const int addressLength = (delimiter & 0x80) ? 5 : 1;
        const int expansionLength = (delimiter >> 5) & 0x03;
        const int countIndex = pos + 1 + addressLength + expansionLength + 1;
        // Going back to the preambles lets the next append() read the frame again from its
        // beginning.
        if (countIndex >= buffer.size()) {
            start = frameStart;
            break;
        }
        const int count = quint8(buffer.at(countIndex));
        const int checkIndex = countIndex + 1 + count;
        if (checkIndex >= buffer.size()) {
            start = frameStart;
            break;
        }

        HartSimFrame frame;
        frame.raw = buffer.mid(frameStart, checkIndex + 1 - frameStart);
        frame.preambles = run;
        frame.delimiter = delimiter;
        frame.address = buffer.mid(pos + 1, addressLength);
        frame.expansion = buffer.mid(pos + 1 + addressLength, expansionLength);
        frame.command = quint8(buffer.at(countIndex - 1));
        frame.data = buffer.mid(countIndex + 1, count);
        frame.check = quint8(buffer.at(checkIndex));
        frame.checkValid = hartSimCheckByte(buffer.mid(pos, checkIndex - pos)) == frame.check;
        frames.append(frame);
        start = checkIndex + 1;
    }
    buffer.remove(0, start);
    if (buffer.size() > maxBufferedBytes)
        buffer = buffer.right(maxBufferedBytes);
    return frames;
}
