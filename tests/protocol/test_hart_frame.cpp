/*
 * Checks how a HART byte stream is cut into frames and how the finished frames are read. Chunks go
 * to the parser's append(), which returns the frames completed by that call and keeps the rest as
 * pending data, so the order of calls matters and each stream gets its own parser. Fixed streams
 * and seeded random ones are also fed to a reference parser, and both must agree on frames and
 * pending bytes. Further tests cover the helpers for command numbers, payload offsets, delayed
 * answers and warnings, and the passing of frames through queued signals.
 */
#include "hart_frame.h"
#include "hart_frame_reference_parser.h"

#include <QHash>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// Characters that are not hex digits are skipped in decoding, so the spaces in the literals below
// are there for reading and add no bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

QByteArray preambles(int count)
{
    return QByteArray(count, '\xFF');
}

// The frame check byte is the XOR of all bytes from the delimiter through the last data byte. For
// 02 80 00 00 that is 0x82. Preambles must not be passed in, since an odd number of them would
// invert the result.
quint8 xorOf(const QByteArray& bytes)
{
    quint8 value = 0;
    for (char byte : bytes) {
        value ^= static_cast<quint8>(byte);
    }
    return value;
}

// A frame with `preambleCount` preambles and a correct (or, with `checkDelta`, a wrong)
// check byte; `body` runs from the delimiter through the last data byte.
QByteArray frameOf(int preambleCount, const QByteArray& body, quint8 checkDelta = 0)
{
    // XOR with zero leaves the check byte correct, and any nonzero delta is sure to make it wrong.
    return preambles(preambleCount) + body + char(xorOf(body) ^ checkDelta);
}

// Frames are compared as hex text so that a failed comparison prints the bytes. This overload
// takes parser output and the next takes plain byte arrays, giving both the same form.
QStringList rawTexts(const QList<HartFrame>& frames)
{
    QStringList texts;
    for (const HartFrame& frame : frames) {
        texts << QString::fromLatin1(frame.rawBytes.toHex(' ').toUpper());
    }
    return texts;
}

QStringList rawTexts(const QList<QByteArray>& frames)
{
    QStringList texts;
    for (const QByteArray& frame : frames) {
        texts << QString::fromLatin1(frame.toHex(' ').toUpper());
    }
    return texts;
}

// Has signals with a frame and with a list of frames, which is all that travelsInQueuedSignals
// needs to send them through the event loop.
class FrameEmitter : public QObject
{
    Q_OBJECT
signals:
    void frameSeen(const HartFrame& frame);
    void framesSeen(const QList<HartFrame>& frames);
};

} // namespace

class TestHartFrame : public QObject
{
    Q_OBJECT

private slots:
    void parsesRequestFields();
    void parsesResponseFields();
    void parsesLongAddressWithExpansionBytes();
    void defaultFrame();

    void cutsStream_data();
    void cutsStream();

    void responseByteByByte();
    void emptyAppendReexaminesOnly();
    void clearDropsPendingBytes();
    void pendingNeverExceedsWindow();
    void largeChunkLeavesNoLargeBlock();

    void commandNumbers_data();
    void commandNumbers();

    void delayedResponseCodes();
    void delayedResponseCommands();
    void warningTable();

    void travelsInQueuedSignals();

    void matchesReferenceModel_data();
    void matchesReferenceModel();
};

// A short-address request without data. It has no response code or status, so the payload offset
// is 0, and -1 stands for "no extended command number".
void TestHartFrame::parsesRequestFields()
{
    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(hex("FFFFFFFFFF02800000 82"));
    QCOMPARE(frames.size(), 1);
    const HartFrame& frame = frames.first();
    QCOMPARE(frame.rawBytes, hex("FFFFFFFFFF0280000082"));
    QCOMPARE(frame.preambleCount, 5);
    QCOMPARE(frame.delimiter, quint8(0x02));
    QCOMPARE(frame.frameType, quint8(2));
    QCOMPARE(frame.longAddress, false);
    QCOMPARE(frame.address, hex("80"));
    QCOMPARE(frame.expansionBytes, QByteArray());
    QCOMPARE(frame.command, quint8(0));
    QCOMPARE(frame.extendedCommand, -1);
    QCOMPARE(frame.byteCount, quint8(0));
    QCOMPARE(frame.data, QByteArray());
    QCOMPARE(frame.checksum, quint8(0x82));
    QCOMPARE(frame.computedChecksum, quint8(0x82));
    QCOMPARE(frame.checksumValid, true);
    QCOMPARE(frame.isResponse, false);
    QCOMPARE(hartFrameResponseDataOffset(frame), 0);
    // A delivered frame must be taken out of the buffer completely, or the next call would return
    // it again.
    QCOMPARE(parser.pendingData(), QByteArray());
}

// The same address form as an answer: the two data bytes are code and status, so the payload
// starts at offset 2 and is empty here.
void TestHartFrame::parsesResponseFields()
{
    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(hex("FFFF0680000200 0084"));
    QCOMPARE(frames.size(), 1);
    const HartFrame& frame = frames.first();
    QCOMPARE(frame.preambleCount, 2);
    QCOMPARE(frame.frameType, quint8(6));
    QCOMPARE(frame.byteCount, quint8(2));
    QCOMPARE(frame.data, hex("0000"));
    QCOMPARE(frame.checksumValid, true);
    QCOMPARE(frame.isResponse, true);
    QCOMPARE(hartFrameResponseDataOffset(frame), 2);
    QCOMPARE(hartFrameResponseData(frame), QByteArray());
    QCOMPARE(parser.pendingData(), QByteArray());
}

void TestHartFrame::parsesLongAddressWithExpansionBytes()
{
    // Burst frame (type 1), long address, two expansion bytes, command 3, payload 00 40 11 22.
    const QByteArray body = hex("C1" "A61A2B3C4D" "E1E2" "03" "04" "00401122");
    // 0xC1 is binary 1 10 00 001: the top bit selects the 5-byte address, the next two give two
    // expansion bytes, and the low three give type 1.
    QCOMPARE(quint8(body.at(0)), quint8(0xC1));
    HartFrameParser parser;
    // The delta spoils the check byte on purpose. The frame must still be delivered with its
    // fields decoded, and just checksumValid tells the caller.
    const QList<HartFrame> frames = parser.append(frameOf(3, body, 0x5A));
    QCOMPARE(frames.size(), 1);
    const HartFrame& frame = frames.first();
    QCOMPARE(frame.preambleCount, 3);
    QCOMPARE(frame.frameType, quint8(1));
    QCOMPARE(frame.longAddress, true);
    QCOMPARE(frame.address, hex("A61A2B3C4D"));
    QCOMPARE(frame.expansionBytes, hex("E1E2"));
    QCOMPARE(frame.command, quint8(3));
    QCOMPARE(frame.byteCount, quint8(4));
    QCOMPARE(frame.data, hex("00401122"));
    QCOMPARE(frame.computedChecksum, xorOf(body));
    QCOMPARE(frame.checksum, quint8(xorOf(body) ^ 0x5A));
    QCOMPARE(frame.checksumValid, false);
    // A burst frame counts as a response as well, so its first two data bytes are code and status
    // and the payload is 11 22.
    QCOMPARE(frame.isResponse, true);
    QCOMPARE(hartFrameResponseData(frame), hex("1122"));
}

void TestHartFrame::defaultFrame()
{
    const HartFrame frame;
    QVERIFY(frame.rawBytes.isEmpty() && frame.address.isEmpty() && frame.data.isEmpty());
    QCOMPARE(frame.extendedCommand, -1);
    QCOMPARE(frame.preambleCount, 0);
    QCOMPARE(frame.checksumValid, false);
    QCOMPARE(frame.isResponse, false);
    // Without an extended number the helper falls back to the plain command byte, which is 0 in a
    // default frame.
    QCOMPARE(hartFrameCommandNumber(frame), 0);
}

// Each row: the chunks handed to append() one call each, the raw frames expected over all
// calls, and the bytes pending at the end.
void TestHartFrame::cutsStream_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("expectedFrames");
    QTest::addColumn<QByteArray>("expectedPending");

    const QByteArray stx = hex("FFFFFFFFFF0280000082");
    const QByteArray ack = hex("FFFF068000020000 84");
    const QByteArray stxBadCheck = hex("FFFF0280000083");
    const QByteArray shortStx = hex("FFFF0280000082");
    // Byte count 20 (0x14), only five data bytes present.
    const QByteArray incomplete = hex("FFFF02800014 0102030405");

    QTest::newRow("request in one call") << QList<QByteArray>{stx} << QList<QByteArray>{stx} << QByteArray();
    QTest::newRow("two frames, noise before the first")
        << QList<QByteArray>{hex("1234") + stx + ack} << QList<QByteArray>{stx, ack} << QByteArray();
    // Two preambles are the least that can start a frame. With one, the bytes are noise and are
    // dropped even though the rest is correct.
    QTest::newRow("single preamble is no frame start")
        << QList<QByteArray>{hex("FF0280000082")} << QList<QByteArray>{} << QByteArray();
    QTest::newRow("noise without preambles")
        << QList<QByteArray>{hex("00112233445566")} << QList<QByteArray>{} << QByteArray();
    // Types 1, 2 and 6 are the accepted ones; these are the other five values of the three type
    // bits. The parser has to step over the refused delimiter and find the good frame behind it.
    for (int type : {0, 3, 4, 5, 7}) {
        QTest::addRow("frame type %d refused", type)
            << QList<QByteArray>{preambles(2) + char(0x80 | type) + hex("800000 82") + shortStx}
            << QList<QByteArray>{shortStx} << QByteArray();
    }
    QTest::newRow("long preamble run before a refused delimiter")
        << QList<QByteArray>{preambles(300) + hex("0380000083") + shortStx}
        << QList<QByteArray>{shortStx} << QByteArray();
    // A run of preambles may be the start of a frame, so it cannot be thrown away, but a long idle
    // run must not grow the buffer. The last 32 are enough to keep.
    QTest::newRow("forty preambles keep the last 32")
        << QList<QByteArray>{preambles(40)} << QList<QByteArray>{} << preambles(32);
    // The limit applies to the bytes from several calls together: 60 preambles in three calls
    // still leave 32.
    QTest::newRow("preambles in many calls keep the last 32")
        << QList<QByteArray>{preambles(20), preambles(20), preambles(20)} << QList<QByteArray>{}
        << preambles(32);
    // Once the head frame has all its bytes it is delivered, whatever its check byte. Its length
    // is trusted, so the next frame is looked for right after it.
    QTest::newRow("wrong check byte is delivered and the parser goes on")
        << QList<QByteArray>{stxBadCheck + ack} << QList<QByteArray>{stxBadCheck, ack} << QByteArray();
    // The head announces 20 data bytes but has just 12 after it, seven of them the later frame. A
    // complete frame with a correct check byte inside the waiting bytes is taken as proof that the
    // head was cut off.
    QTest::newRow("incomplete frame dropped for a later correct frame")
        << QList<QByteArray>{incomplete + shortStx} << QList<QByteArray>{shortStx} << QByteArray();
    // With a wrong check byte the later bytes prove nothing: they could be data of the head frame.
    // So everything stays pending.
    QTest::newRow("incomplete frame kept when the later frame's check byte is wrong")
        << QList<QByteArray>{incomplete + stxBadCheck} << QList<QByteArray>{}
        << incomplete + stxBadCheck;
    // The three preambles could be data or the start of a new frame. Neither can be decided yet,
    // so no byte is dropped.
    QTest::newRow("preamble run at the end of an incomplete frame waits")
        << QList<QByteArray>{incomplete + preambles(3)} << QList<QByteArray>{} << incomplete + preambles(3);
    {
        QByteArray body = hex("02800014");
        for (int i = 1; i <= 20; ++i) {
            body.append(char(i));
        }
        const QByteArray full = frameOf(2, body);
        // Makes sure the split below is a true one: the incomplete bytes must be the beginning of
        // the full frame, or the row would test something else.
        QCOMPARE(full.left(incomplete.size()), incomplete);
        QTest::newRow("incomplete frame completed by later bytes")
            << QList<QByteArray>{incomplete, full.mid(incomplete.size())} << QList<QByteArray>{full}
            << QByteArray();
    }
    // The first call ends inside the later frame. The parser has to come back to this candidate
    // when the missing bytes arrive.
    QTest::newRow("resynchronisation point found in a later call")
        << QList<QByteArray>{incomplete + hex("FFFF0280"), hex("000082")}
        << QList<QByteArray>{shortStx} << QByteArray();
    // The first chunk ends with a single preamble, which is no candidate yet. It becomes one when
    // the second preamble arrives in the next call.
    QTest::newRow("resynchronisation run split across calls")
        << QList<QByteArray>{incomplete + hex("FF"), hex("FF0280000082")}
        << QList<QByteArray>{shortStx} << QByteArray();
    // The second call completes two later frames at once. The parser resumes at the earlier one,
    // so both are delivered, and in stream order.
    QTest::newRow("first of two resynchronisation points wins")
        << QList<QByteArray>{hex("FFFF02800040 0102030405") + hex("FFFF06800002"), hex("0000 84") + shortStx}
        << QList<QByteArray>{hex("FFFF0680000200 0084"), shortStx} << QByteArray();
    // The first candidate claims three data bytes and takes three FF as data and a fourth as check
    // byte. The XOR is 0x7E, so it fails. Its four FF are then the preamble run of the next
    // candidate, hence the four preambles in the result.
    QTest::newRow("candidate inside a candidate")
        << QList<QByteArray>{hex("FFFF02800014 01") + hex("FFFF02800003 FFFF") + shortStx}
        << QList<QByteArray>{preambles(4) + hex("0280000082")} << QByteArray();
    {
        // 5000 preambles before an incomplete frame: only the last 4096 bytes stay.
        const QByteArray big = preambles(5000) + hex("02800014 0102");
        // The stream is 5006 bytes long. The oldest 910 preambles go, and the six bytes from the
        // delimiter onward stay at the end of the window.
        QTest::newRow("more than 4096 pending bytes keep the last 4096")
            << QList<QByteArray>{big} << QList<QByteArray>{} << big.right(4096);
        // The trim leaves the head frame's delimiter in place; its resynchronisation goes on.
        QTest::newRow("resynchronisation after the window trim")
            << QList<QByteArray>{big, hex("FFFF0280"), hex("000082")} << QList<QByteArray>{shortStx}
            << QByteArray();
    }
}

// Runs the whole row through one parser and one reference parser, because the rows depend on what
// is kept from one chunk to the next.
void TestHartFrame::cutsStream()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, expectedFrames);
    QFETCH(QByteArray, expectedPending);

    HartFrameParser parser;
    HartFrameReferenceParser reference;
    QList<HartFrame> frames;
    QList<QByteArray> referenceFrames;
    for (const QByteArray& chunk : chunks) {
        frames += parser.append(chunk);
        referenceFrames += reference.append(chunk);
    }
    // Frames from all calls are compared together; in which call a frame appeared is left to
    // matchesReferenceModel.
    QCOMPARE(rawTexts(frames), rawTexts(expectedFrames));
    QCOMPARE(parser.pendingData().toHex(' '), expectedPending.toHex(' '));
    // The row's expectations are also those of the step-by-step model.
    QCOMPARE(rawTexts(referenceFrames), rawTexts(expectedFrames));
    QCOMPARE(reference.pendingData().toHex(' '), expectedPending.toHex(' '));
}

// The smallest possible chunks: nothing may come out before the check byte, and the last byte
// alone must release the whole frame.
void TestHartFrame::responseByteByByte()
{
    const QByteArray ack = hex("FFFF0680000200 0084");
    HartFrameParser parser;
    // Stops one byte before the end, so the first eight of the nine bytes are fed here.
    for (int i = 0; i + 1 < ack.size(); ++i) {
        QVERIFY2(parser.append(ack.mid(i, 1)).isEmpty(), qPrintable(QString::number(i)));
    }
    const QList<HartFrame> frames = parser.append(ack.right(1));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().rawBytes, ack);
    QCOMPARE(frames.first().checksumValid, true);
    QCOMPARE(parser.pendingData(), QByteArray());
}

// An empty chunk must neither lose nor repeat anything. It is tried once with half a frame pending
// and once after the frame has been delivered.
void TestHartFrame::emptyAppendReexaminesOnly()
{
    HartFrameParser parser;
    QVERIFY(parser.append(hex("FFFF0680")).isEmpty());
    QVERIFY(parser.append(QByteArray()).isEmpty());
    QCOMPARE(parser.pendingData(), hex("FFFF0680"));
    QCOMPARE(parser.append(hex("000200 0084")).size(), 1);
    QVERIFY(parser.append(QByteArray()).isEmpty());
    QCOMPARE(parser.pendingData(), QByteArray());
}

void TestHartFrame::clearDropsPendingBytes()
{
    HartFrameParser parser;
    // An incomplete frame with a resynchronisation candidate whose check byte has not come yet.
    QVERIFY(parser.append(hex("FFFF02800014 01 FFFF0280")).isEmpty());
    // The dropped bytes included a candidate that lacked just 00 00 82, and these are the bytes
    // fed next. If clear() kept the candidate's position, a frame could appear here.
    parser.clear();
    QCOMPARE(parser.pendingData(), QByteArray());
    // What the parser had remembered about the old bytes must not leak into the new stream.
    QVERIFY(parser.append(hex("000082")).isEmpty());
    QCOMPARE(parser.pendingData(), QByteArray());
    // The same damaged stream, now whole, is resolved as in a fresh parser: the incomplete head is
    // dropped and the later frame comes out.
    const QList<HartFrame> frames = parser.append(hex("FFFF02800014 01 FFFF0280000082"));
    QCOMPARE(rawTexts(frames), QStringList{QStringLiteral("FF FF 02 80 00 00 82")});
}

void TestHartFrame::pendingNeverExceedsWindow()
{
    // A long frame whose preamble run alone is larger than the window; its check byte never
    // comes. The first chunk brings the run and the delimiter, the rest comes in small chunks.
    const QByteArray stream = preambles(6000) + hex("82 A61A2B3C4D 01 FF") + QByteArray(255, '\x11');
    HartFrameParser parser;
    // 6003 bytes are the preamble run, the delimiter and two address bytes. From here the parser
    // has a head frame that is waiting for more.
    QVERIFY(parser.append(stream.left(6003)).isEmpty());
    QCOMPARE(parser.pendingData(), stream.left(6003).right(4096));
    // Later chunks are small, so the limit has to hold on each call and not just for one large
    // input. The data is 0x11 throughout and so offers no other frame start.
    for (int pos = 6003; pos < stream.size(); pos += 7) {
        QVERIFY(parser.append(stream.mid(pos, 7)).isEmpty());
        QVERIFY(parser.pendingData().size() <= 4096);
    }
    // Nothing was consumed: the window holds the stream's last 4096 bytes.
    QCOMPARE(parser.pendingData(), stream.right(4096));
}

void TestHartFrame::largeChunkLeavesNoLargeBlock()
{
    HartFrameParser parser;
    // Leaves a start pending, so that the large chunk has to be joined to older bytes before it is
    // cut.
    QVERIFY(parser.append(hex("FFFF06")).isEmpty());
    // One megabyte of complete frames (the first completes the pending start) and the
    // start of another frame.
    QByteArray chunk = hex("80000200 0084");
    while (chunk.size() < (1 << 20)) {
        chunk += hex("FFFF0680000200 0084");
    }
    chunk += hex("FFFF0680");
    const QList<HartFrame> frames = parser.append(chunk);
    // One frame from the joined start, then as many 9-byte frames as lift the 6 first bytes to at
    // least 1 MiB. The + 8 rounds the division up: 1 + 116508 = 116509 frames.
    QCOMPARE(frames.size(), 1 + ((1 << 20) - 6 + 8) / 9);
    QCOMPARE(parser.pendingData(), hex("FFFF0680"));
    // Four pending bytes must not keep the megabyte buffer alive. Size alone would not show that,
    // so the capacity is checked.
    QVERIFY2(parser.pendingData().capacity() < 64 * 1024, qPrintable(QString::number(parser.pendingData().capacity())));
}

// Command 31 carries a 16-bit number at the start of its data in requests and after code and
// status in responses. The rows test both forms around the least number of bytes each needs.
void TestHartFrame::commandNumbers_data()
{
    QTest::addColumn<QByteArray>("body");  // delimiter through the last data byte
    QTest::addColumn<int>("extendedCommand");
    QTest::addColumn<int>("commandNumber");
    QTest::addColumn<int>("responseOffset");
    QTest::addColumn<QByteArray>("responseData");

    // One byte is half a number, so the command stays 31 and the extended number stays -1.
    QTest::newRow("request 31 with one data byte") << hex("02801F0102") << -1 << 31 << 0 << hex("02");
    // 02 00 is 512, high byte first. In a request the offset is 0, so the number remains part of
    // the returned data.
    QTest::newRow("request 31 with 02 00") << hex("02801F020200") << 512 << 512 << 0 << hex("0200");
    QTest::newRow("request 31 with data after the number")
        << hex("02801F03FFFE07") << 65534 << 65534 << 0 << hex("FFFE07");
    // After code and status just one byte is left, too few for the number. The offset is 4 all the
    // same, which lies beyond the data, and the payload is then empty.
    QTest::newRow("response 31 with three data bytes") << hex("06801F03000002") << -1 << 31 << 4 << QByteArray();
    QTest::newRow("response 31 with the number only")
        << hex("06801F0400000209") << 521 << 521 << 4 << QByteArray();
    QTest::newRow("response 31 with payload")
        << hex("06801F06000002094142") << 521 << 521 << 4 << hex("4142");
    // Burst frames follow the response layout: code 00, status 40, number 01 00 = 256, then the
    // payload.
    QTest::newRow("burst 31 with payload") << hex("01801F050040010099") << 256 << 256 << 4 << hex("99");
    QTest::newRow("response without data") << hex("06800300") << -1 << 3 << 2 << QByteArray();
    // Offset 2 is past the single data byte. The helper must return an empty array, not read
    // beyond the end.
    QTest::newRow("response with code only") << hex("0680030105") << -1 << 3 << 2 << QByteArray();
    QTest::newRow("response with payload") << hex("068003030000AA") << -1 << 3 << 2 << hex("AA");
    // The same data under command 30 is left alone, so the number is read just for command 31.
    QTest::newRow("request 31 is not extended for command 30")
        << hex("02801E020200") << -1 << 30 << 0 << hex("0200");
}

void TestHartFrame::commandNumbers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, extendedCommand);
    QFETCH(int, commandNumber);
    QFETCH(int, responseOffset);
    QFETCH(QByteArray, responseData);

    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(frameOf(5, body));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().extendedCommand, extendedCommand);
    QCOMPARE(hartFrameCommandNumber(frames.first()), commandNumber);
    QCOMPARE(hartFrameResponseDataOffset(frames.first()), responseOffset);
    QCOMPARE(hartFrameResponseData(frames.first()), responseData);
}

// Goes through the whole range of the code byte, so no other value can be taken for a delayed
// answer.
void TestHartFrame::delayedResponseCodes()
{
    for (int code = 0; code <= 255; ++code) {
        QCOMPARE(hartResponseIsDelayed(quint8(code)), code == 33 || code == 34);
    }
}

void TestHartFrame::delayedResponseCommands()
{
    const QSet<int> delayed{22,  71,  75,  77,  78,  79,  82,  83,  87,  88,  92,  97,  99,
                            100, 102, 103, 104, 109, 113, 114, 116, 117, 118, 513, 517, 519,
                            521, 522, 524, 525, 526, 527, 530, 531, 533, 534, 535, 536, 539,
                            540, 541, 542, 544, 545, 546, 547, 549, 550, 551, 553};
    // Guards the expected list itself: a number entered twice or lost would change the count.
    QCOMPARE(delayed.size(), 50);
    // The range goes below zero and beyond 16 bits. A number cut to 8 or 16 bits would be caught,
    // since 278 and 65558 both reduce to 22.
    for (int command = -2; command <= 70000; ++command) {
        QVERIFY2(hartCommandSupportsDelayedResponse(command) == delayed.contains(command),
                 qPrintable(QString::number(command)));
    }
    // Direct neighbours of listed numbers, where a range drawn one step too wide would show.
    for (int command : {21, 23, 512, 514, 554}) {
        QVERIFY(!hartCommandSupportsDelayedResponse(command));
    }
    QVERIFY(hartCommandSupportsDelayedResponse(22));
    QVERIFY(hartCommandSupportsDelayedResponse(553));
}

// Builds the expected table of warning codes per command and compares it with the function for 256
// codes on each of 1002 command numbers.
void TestHartFrame::warningTable()
{
    QHash<int, QSet<int>> warnings;
    for (int command : {1, 2, 3, 33, 34, 107, 108, 109}) {
        warnings[command] = {8};
    }
    warnings[9] = {8, 14, 30};
    for (int command : {35, 36, 48}) {
        warnings[command] = {8, 14};
    }
    warnings[37] = {14};
    warnings[82] = {14};

    for (int command = -1; command <= 1000; ++command) {
        for (int code = 0; code <= 255; ++code) {
            // value() gives an empty set for a command that is not in the table, so there no code
            // may count as a warning.
            const bool expected = warnings.value(command).contains(code);
            if (hartCommandResponseIsWarning(command, quint8(code)) != expected) {
                // Names the first wrong pair and stops, as a plain comparison would not say which
                // of the many pairs failed.
                QFAIL(qPrintable(QStringLiteral("command %1 code %2").arg(command).arg(code)));
            }
        }
    }
    QVERIFY(hartCommandResponseIsWarning(9, 30));
    // Command 37 has warning 14 but not 8, unlike commands 35 and 36 next to it.
    QVERIFY(!hartCommandResponseIsWarning(37, 8));
}

// A queued connection copies its arguments and delivers them later, which needs the types to be
// known to the meta-object system.
void TestHartFrame::travelsInQueuedSignals()
{
    registerHartFrameMetaType();
    // Called twice on purpose: repeated registration must do no harm.
    registerHartFrameMetaType();
    QVERIFY(QMetaType::fromName("HartFrame").isValid());
    QCOMPARE(QMetaType::fromName("HartFrame"), QMetaType::fromType<HartFrame>());

    HartFrameParser parser;
    const QList<HartFrame> parsed = parser.append(hex("FFFF06800002000084") + frameOf(2, hex("02801F020200")));
    QCOMPARE(parsed.size(), 2);

    FrameEmitter emitter;
    HartFrame received;
    QList<HartFrame> receivedList;
    // Queued although sender and receiver are the same object, so the lambda runs from the event
    // loop and not inside the emit.
    QObject::connect(&emitter, &FrameEmitter::frameSeen, &emitter,
                     [&received](const HartFrame& frame) { received = frame; }, Qt::QueuedConnection);
    QObject::connect(&emitter, &FrameEmitter::framesSeen, &emitter,
                     [&receivedList](const QList<HartFrame>& frames) { receivedList = frames; },
                     Qt::QueuedConnection);
    // The spy records at the moment of the emit, unlike the queued lambdas. It checks that the
    // frame also survives storage in a QVariant.
    QSignalSpy spy(&emitter, &FrameEmitter::frameSeen);
    emit emitter.frameSeen(parsed.at(1));
    emit emitter.framesSeen(parsed);
    // Still empty right after the emit, which proves that delivery really was queued.
    QVERIFY(received.rawBytes.isEmpty());
    // The list was emitted second and queued calls to one receiver arrive in order, so once it is
    // here the single frame has arrived too.
    QTRY_COMPARE(receivedList.size(), 2);
    QCOMPARE(received.rawBytes, parsed.at(1).rawBytes);
    QCOMPARE(received.extendedCommand, 512);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().value<HartFrame>().rawBytes, parsed.at(1).rawBytes);
    QCOMPARE(receivedList.at(0).data, hex("0000"));
}

// Random streams fed in random chunks must give, call for call, what the step-by-step model
// gives: the same frames and the same pending bytes.
void TestHartFrame::matchesReferenceModel_data()
{
    // kind selects how the stream is made up and maxChunk the largest piece handed over at once.
    // Small pieces stress what is kept between calls, large ones several frames per call.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("maxChunk");
    QTest::newRow("noise, chunks up to 8") << 0 << 8;
    QTest::newRow("near frames, single bytes") << 1 << 1;
    QTest::newRow("near frames, chunks up to 64") << 1 << 64;
    QTest::newRow("frames mixed with noise, chunks up to 16") << 2 << 16;
    QTest::newRow("long preamble runs, chunks up to 300") << 3 << 300;
    QTest::newRow("preamble-heavy noise, chunks up to 5") << 4 << 5;
}

void TestHartFrame::matchesReferenceModel()
{
    QFETCH(int, kind);
    QFETCH(int, maxChunk);

    // The seed depends just on the row, so a failing round comes up again in the next run, while
    // the rows still get different streams.
    QRandomGenerator random(0xC0FFEEu + quint32(kind) * 131u + quint32(maxChunk));
    const auto randomBytes = [&random](int count) {
        QByteArray bytes(count, Qt::Uninitialized);
        for (char& byte : bytes) {
            byte = char(random.bounded(256));
        }
        return bytes;
    };
    // Delimiter through data: a random valid or invalid frame type, address form and
    // expansion count, a byte count that may disagree with the data that follows.
    const auto randomBody = [&](bool honestLength) {
        // Six of the eight entries are accepted types and two are refused, so about a quarter of
        // the bodies must be skipped at the delimiter.
        const quint8 types[] = {1, 2, 6, 1, 2, 6, 0, 3};
        quint8 delimiter = types[random.bounded(8)] | (random.bounded(2) ? 0x80 : 0x00)
                           | quint8(random.bounded(4) << 5);
        QByteArray body;
        body.append(char(delimiter));
        // Writes as many bytes as the delimiter promises: five or one for the address, plus zero
        // to three expansion bytes.
        body.append(randomBytes(((delimiter & 0x80) ? 5 : 1) + ((delimiter >> 5) & 0x03)));
        body.append(char(random.bounded(256)));
        const int dataLength = random.bounded(honestLength ? 40 : 12);
        // A dishonest count may be up to 255 with at most 11 data bytes behind it. The head then
        // waits, or takes in the frames that follow, which is what drives the search for a new
        // start.
        body.append(char(honestLength ? dataLength : int(random.bounded(256))));
        body.append(randomBytes(dataLength));
        if (random.bounded(6) == 0) {
            body.append(preambles(2 + random.bounded(3)));  // a run inside the data
        }
        return body;
    };

    for (int round = 0; round < 60; ++round) {
        QByteArray stream;
        // Each stream is longer than the parser's 4096-byte window, so trimming can come into play
        // when bytes stay pending.
        while (stream.size() < 6000) {
            switch (kind) {
            case 0:
                stream += randomBytes(64);
                if (random.bounded(4) == 0) {
                    stream += preambles(random.bounded(1, 4));
                }
                break;
            case 1: {
                const QByteArray body = randomBody(false);
                // The check byte is right in about one of three frames and otherwise off by one
                // bit. Many candidates therefore look whole but must not be accepted as a new
                // start.
                stream += preambles(2) + body + char(xorOf(body) ^ (random.bounded(3) == 0 ? 0 : 1));
                break;
            }
            case 2: {
                const QByteArray body = randomBody(random.bounded(3) != 0);
                // Gives 1 to 7 preambles, and a single one is not a frame start. One frame in five
                // gets a wrong check byte.
                stream += frameOf(random.bounded(1, 8), body, random.bounded(5) == 0 ? 0x10 : 0);
                if (random.bounded(3) == 0) {
                    stream += randomBytes(random.bounded(1, 20));
                }
                break;
            }
            case 3:
                // Up to 4999 preambles, enough for one run to overflow the window by itself.
                stream += preambles(random.bounded(1, 5000));
                stream += randomBody(random.bounded(2) == 0);
                if (random.bounded(2) == 0) {
                    // Cuts off one to three bytes, so that a body may end early and run into the
                    // next preambles.
                    stream.chop(random.bounded(1, 4));
                }
                break;
            default: {
                QByteArray bytes = randomBytes(32);
                for (char& byte : bytes) {
                    // About two thirds of the bytes become FF, which makes many short runs and
                    // many false starts.
                    if (random.bounded(3) != 0) {
                        byte = '\xFF';
                    }
                }
                stream += bytes;
                break;
            }
            }
        }

        // Both parsers live for one whole round, so the state they carry from chunk to chunk is
        // compared as well.
        HartFrameParser parser;
        HartFrameReferenceParser reference;
        int pos = 0;
        while (pos < stream.size()) {
            const int size = random.bounded(1, maxChunk + 1);
            const QByteArray chunk = stream.mid(pos, size);
            const QList<HartFrame> frames = parser.append(chunk);
            const QList<QByteArray> expected = reference.append(chunk);
            // Checked after each call, so a difference is reported at the chunk where it begins
            // and not after it has spread through the stream.
            if (rawTexts(frames) != rawTexts(expected) || parser.pendingData() != reference.pendingData()) {
                QFAIL(qPrintable(QStringLiteral("round %1, bytes %2..%3: got %4 | %5, expected %6 | %7")
                                     .arg(round)
                                     .arg(pos)
                                     .arg(pos + chunk.size())
                                     .arg(rawTexts(frames).join(QLatin1Char('/')),
                                          QString::fromLatin1(parser.pendingData().toHex(' ')),
                                          rawTexts(expected).join(QLatin1Char('/')),
                                          QString::fromLatin1(reference.pendingData().toHex(' ')))));
            }
            // The length adds up as preambles, delimiter, address and expansion bytes, command and
            // byte count (2), data and check byte. A field cut at the wrong place would break the
            // sum.
            for (const HartFrame& frame : frames) {
                // Every field agrees with the raw bytes.
                QCOMPARE(frame.rawBytes.size(), frame.preambleCount + 1 + frame.address.size()
                                                    + frame.expansionBytes.size() + 2 + frame.data.size() + 1);
                // Leaves out the preambles in front and the check byte at the end, the range the
                // check byte is defined over.
                QCOMPARE(frame.computedChecksum, xorOf(frame.rawBytes.mid(frame.preambleCount).chopped(1)));
                QCOMPARE(frame.checksumValid, frame.checksum == frame.computedChecksum);
            }
            // Advances by the real chunk size, as the last chunk may be shorter than the size
            // drawn.
            pos += chunk.size();
        }
    }
}

// Runs without a GUI but with an event loop, which the queued signals above depend on.
QTEST_GUILESS_MAIN(TestHartFrame)
#include "test_hart_frame.moc"
