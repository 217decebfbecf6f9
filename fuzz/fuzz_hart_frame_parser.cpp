// Feeds arbitrary bytes to HartFrameParser in chunks whose sizes come from the input, and
// aborts when the parser breaks one of its promises:
//  - nothing more than 4096 bytes stays pending after a call, and what stays is always the
//    tail of what was fed;
//  - every frame is a contiguous slice of the input, frames come in stream order and lie
//    before the pending bytes;
//  - every field of a frame agrees with its raw bytes;
//  - the frames and pending bytes are, call for call, those of the step-by-step model.
#include "hart_frame.h"
#include "hart_frame_reference_parser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype maxStreamBytes = 16 * 1024;
constexpr qsizetype maxChunkBytes = 8 * 1024;

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "hart frame parser property violated: %s\n", what);
        std::abort();
    }
}

quint8 xorOf(const QByteArray& bytes, qsizetype from, qsizetype to)
{
    quint8 value = 0;
    for (qsizetype i = from; i < to; ++i) {
        value ^= static_cast<quint8>(bytes.at(i));
    }
    return value;
}

void checkFrame(const HartFrame& frame)
{
    const QByteArray& raw = frame.rawBytes;
    require(frame.preambleCount >= 2, "at least two preambles");
    require(raw.size() == frame.preambleCount + 1 + frame.address.size() + frame.expansionBytes.size() + 2
                              + frame.data.size() + 1,
            "frame length");
    for (int i = 0; i < frame.preambleCount; ++i) {
        require(static_cast<quint8>(raw.at(i)) == 0xFF, "preambles are 0xFF");
    }
    require(frame.delimiter == static_cast<quint8>(raw.at(frame.preambleCount)), "delimiter");
    require(frame.frameType == 1 || frame.frameType == 2 || frame.frameType == 6, "frame type");
    require(frame.isResponse == (frame.frameType != 2), "response flag");
    require(frame.address.size() == (frame.longAddress ? 5 : 1), "address size");
    require(frame.expansionBytes.size() == ((frame.delimiter >> 5) & 0x03), "expansion count");
    require(frame.data.size() == frame.byteCount, "byte count");
    require(frame.checksum == static_cast<quint8>(raw.at(raw.size() - 1)), "check byte");
    require(frame.computedChecksum == xorOf(raw, frame.preambleCount, raw.size() - 1), "computed check byte");
    require(frame.checksumValid == (frame.checksum == frame.computedChecksum), "check byte verdict");
    require(frame.extendedCommand >= -1 && frame.extendedCommand <= 0xFFFF, "extended command range");
    require(frame.extendedCommand < 0 || frame.command == 31, "extended command only for 31");
    const int offset = hartFrameResponseDataOffset(frame);
    require(hartFrameResponseData(frame) == (offset < frame.data.size() ? frame.data.mid(offset) : QByteArray()),
            "response data");
    require(!frame.summary().isEmpty(), "summary");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    HartFrameParser parser;
    HartFrameReferenceParser reference;
    QByteArray stream;
    qsizetype framesEnd = 0;  // stream offset after the last frame returned

    QByteArray chunk;
    while (provider.remaining_bytes() > 0 && stream.size() < maxStreamBytes) {
        // The chunk plan comes from the end of the input: a control byte of 0..253 takes
        // that many bytes plus one from the front; 254 repeats the last chunk several times
        // in one call; 255 is one long run of preambles followed by up to 16 bytes from the front. The last two let short inputs
        // reach the 4096-byte window and the long-run paths of the parser.
        const uint8_t control = provider.ConsumeIntegral<uint8_t>();
        if (control == 255) {
            chunk = QByteArray(qsizetype(provider.ConsumeIntegralInRange<uint16_t>(1, 4400)), '\xFF');
            const std::string tail = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<size_t>(0, 16));
            chunk.append(tail.data(), qsizetype(tail.size()));
        } else if (control == 254) {
            const qsizetype times = provider.ConsumeIntegralInRange<int>(1, 64);
            chunk = chunk.repeated(std::min(times, std::max<qsizetype>(1, maxChunkBytes / std::max<qsizetype>(1, chunk.size()))));
        } else {
            const std::string bytes = provider.ConsumeBytesAsString(size_t(control) + 1);
            chunk = QByteArray(bytes.data(), qsizetype(bytes.size()));
        }
        stream += chunk;

        const QList<HartFrame> frames = parser.append(chunk);
        const QList<QByteArray> expected = reference.append(chunk);
        const QByteArray pending = parser.pendingData();

        require(pending.size() <= 4096, "at most 4096 pending bytes");
        require(stream.endsWith(pending), "pending bytes are the tail of the stream");
        require(frames.size() == expected.size(), "frame count matches the model");
        require(pending == reference.pendingData(), "pending bytes match the model");

        for (qsizetype i = 0; i < frames.size(); ++i) {
            const HartFrame& frame = frames.at(i);
            require(frame.rawBytes == expected.at(i), "frame matches the model");
            checkFrame(frame);
            const qsizetype at = stream.indexOf(frame.rawBytes, framesEnd);
            require(at >= 0, "frame is a slice of the input");
            framesEnd = at + frame.rawBytes.size();
            require(framesEnd <= stream.size() - pending.size(), "frame lies before the pending bytes");
        }
    }
    return 0;
}
