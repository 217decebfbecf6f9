#pragma once

#include <QByteArray>
#include <QList>

// The device simulator's own HART frame codec. It is deliberately separate from the production
// parser, so that tests of the parser-based service check the bytes against an independent reading
// of the wire format.

// One frame as the simulator reads or writes it.
struct HartSimFrame
{
    QByteArray raw;          // preambles through check byte
    int preambles = 0;
    quint8 delimiter = 0;
    QByteArray address;      // 1 byte (short form) or 5 bytes (long form)
    QByteArray expansion;    // 0..3 bytes
    quint8 command = 0;
    QByteArray data;
    quint8 check = 0;        // as received
    bool checkValid = false;

    bool longAddress() const { return (delimiter & 0x80) != 0; }
    int frameType() const { return delimiter & 0x07; }
    // The 16-bit number of an extended request (command byte 31 with at least two data bytes),
    // otherwise the command byte.
    int requestCommandNumber() const;
};

// XOR of the given bytes.
quint8 hartSimCheckByte(const QByteArray& bytes);

// A whole frame: `preambles` x 0xFF, delimiter, address, command, byte count, data, check byte.
// The delimiter's address-form bit must agree with the address length; no expansion bytes.
QByteArray hartSimEncodeFrame(quint8 delimiter, const QByteArray& address, quint8 command,
                              const QByteArray& data, int preambles = 5);

// Cuts a byte stream into frames. Bytes before a run of at least two 0xFF and a delimiter of
// frame type 1, 2 or 6 are skipped; an incomplete frame waits for more bytes. The buffer is bounded.
class HartSimFrameDecoder
{
public:
    QList<HartSimFrame> append(const QByteArray& bytes);
    QByteArray pending() const { return buffer; }
    void clear() { buffer.clear(); }

private:
    QByteArray buffer;
};
