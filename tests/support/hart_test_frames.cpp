/*
 * Encodes with the simulator's codec and decodes with HartFrameParser, a fresh one per call so
 * that no bytes carry over between frames.
 */
#include "hart_test_frames.h"

#include "hart_sim_frame_codec.h"

HartFrame parseSingleHartFrame(const QByteArray& bytes)
{
    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(bytes);
    return frames.size() == 1 ? frames.first() : HartFrame();
}

QByteArray hartTestResponseBytes(quint8 command, const QByteArray& data, bool badCheck, quint8 delimiter,
                                 const QByteArray& address)
{
    QByteArray bytes = hartSimEncodeFrame(delimiter, address, command, data);
    // XOR with a nonzero value always changes the byte, so the check is wrong whatever the data.
    if (badCheck)
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5A);
    return bytes;
}

HartFrame hartTestResponse(quint8 command, const QByteArray& data, bool badCheck, quint8 delimiter,
                           const QByteArray& address)
{
    return parseSingleHartFrame(hartTestResponseBytes(command, data, badCheck, delimiter, address));
}
