/*
 * Rebuilds frames from a byte stream that may arrive in arbitrary pieces. Each append() adds to
 * the one buffer, then loops: skip to 0xFF, measure the preamble run, check the delimiter, work
 * out the length from the byte count, and cut. Cut frames keep their preambles and are returned
 * even when the check byte is wrong. The check byte matters only in findResync(), which looks past
 * a candidate still short of bytes for a whole frame behind it.
 */
#include "hart_frame_reference_parser.h"

namespace {

bool knownFrameType(quint8 delimiter)
{
    const quint8 type = delimiter & 0x07;
    return type == 1 || type == 2 || type == 6;
}

// Skips the delimiter, the address, the expansion bytes and the command byte. Delimiter 0x86 at
// index 5 has 5 address bytes and no expansion, so the count is at 5 + 1 + 5 + 0 + 1 = 12.
qsizetype byteCountIndexAfter(qsizetype delimiterIndex, quint8 delimiter)
{
    const qsizetype addressLength = (delimiter & 0x80) ? 5 : 1;
    const qsizetype expansionCount = (delimiter >> 5) & 0x03;
    return delimiterIndex + 1 + addressLength + expansionCount + 1;
}

quint8 at(const QByteArray& bytes, qsizetype index)
{
    return static_cast<quint8>(bytes.at(index));
}

qsizetype preambleRun(const QByteArray& bytes, qsizetype from)
{
    qsizetype count = 0;
    while (from + count < bytes.size() && at(bytes, from + count) == 0xFF) {
        ++count;
    }
    return count;
}

// Index of the first run of at least two 0xFF at or after `from` that starts a complete
// frame with a correct check byte, or -1.
qsizetype findResync(const QByteArray& buffer, qsizetype from)
{
    qsizetype pos = from;
    for (;;) {
        const qsizetype start = buffer.indexOf('\xFF', pos);
        if (start < 0) {
            return -1;
        }
        const qsizetype run = preambleRun(buffer, start);
        if (start + run >= buffer.size()) {
            return -1;
        }
        if (run == 1) {
            pos = start + 1;
            continue;
        }
        const qsizetype delimiterIndex = start + run;
        const quint8 delimiter = at(buffer, delimiterIndex);
        // The delimiter is not 0xFF, so going on behind it cannot skip the start of a run.
        pos = delimiterIndex + 1;
        if (!knownFrameType(delimiter)) {
            continue;
        }
        const qsizetype byteCountIndex = byteCountIndexAfter(delimiterIndex, delimiter);
        if (byteCountIndex >= buffer.size()) {
            continue;
        }
        const qsizetype checkIndex = byteCountIndex + 1 + at(buffer, byteCountIndex);
        if (checkIndex >= buffer.size()) {
            continue;
        }
        quint8 check = 0;
        for (qsizetype i = delimiterIndex; i < checkIndex; ++i) {
            check ^= at(buffer, i);
        }
        if (check == at(buffer, checkIndex)) {
            return start;
        }
    }
}

} // namespace

QList<QByteArray> HartFrameReferenceParser::append(const QByteArray& bytes)
{
    QList<QByteArray> frames;
    buffer.append(bytes);
    // After a single 0xFF is dropped from the front of a run of n, the run is n - 1; knowing
    // that keeps long refused runs from being counted again for every byte.
    qsizetype knownRun = -1;
    for (;;) {
        if (buffer.isEmpty()) {
            return frames;
        }
        const qsizetype first = buffer.indexOf('\xFF');
        if (first < 0) {
            buffer.clear();
            return frames;
        }
        buffer.remove(0, first);

        const qsizetype preambles = knownRun >= 0 ? knownRun : preambleRun(buffer, 0);
        knownRun = -1;
        if (preambles == buffer.size()) {
            // The delimiter may still come, so up to 32 of the 0xFF wait for it.
            if (buffer.size() > 32) {
                buffer = buffer.right(32);
            }
            return frames;
        }
        if (preambles == 1) {
            buffer.remove(0, 1);
            continue;
        }
        const quint8 delimiter = at(buffer, preambles);
        if (!knownFrameType(delimiter)) {
            buffer.remove(0, 1);
            knownRun = preambles - 1;
            continue;
        }
        const qsizetype byteCountIndex = byteCountIndexAfter(preambles, delimiter);
        if (byteCountIndex >= buffer.size()) {
            break;
        }
        const qsizetype frameLength = byteCountIndex + 1 + at(buffer, byteCountIndex) + 1;
        if (buffer.size() >= frameLength) {
            frames.append(buffer.left(frameLength));
            buffer.remove(0, frameLength);
            continue;
        }
        // A false start with a large byte count would hold back real frames behind it, so a later
        // frame with a correct check byte wins.
        const qsizetype resync = findResync(buffer, preambles + 1);
        if (resync < 0) {
            break;
        }
        buffer.remove(0, resync);
    }
    // Only an incomplete frame gets here, and it is shorter than its preambles plus 267 bytes, so
    // this trims surplus leading 0xFF and leaves the rest whole.
    if (buffer.size() > 4096) {
        buffer = buffer.right(4096);
    }
    return frames;
}
