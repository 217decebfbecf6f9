#pragma once

// The one place where HART payload values become bytes and bytes become values again:
// packed ASCII, big-endian integers and IEEE-754 floats (most significant byte first).
// Every encoder and decoder of the command model, and every later caller, goes through these.

#include <QByteArray>
#include <QString>

// ---- Packed ASCII: four 6-bit codes in every three bytes --------------------------------------

// Exactly `byteCount` bytes (none for 0 or less). Characters 4g..4g+3 fill group g of three bytes;
// a lower-case letter counts as its capital, U+0020..U+005F as its low six bits, every other
// character (and every position past the end of the text) as a space. Bytes after the last whole
// group stay 0; characters beyond 4 * (byteCount / 3) are ignored.
QByteArray encodePackedAscii(const QString& text, int byteCount);

// The characters of the whole three-byte groups among `count` bytes from `offset` (clipped to the
// data; an incomplete last group is ignored): codes 0x20..0x3F are U+0020..U+003F, codes below
// 0x20 are U+0040..U+005F. Trailing blanks are removed; leading and inner ones stay.
QString decodePackedAscii(const QByteArray& bytes, int offset, int count);

// ---- Big-endian integers ----------------------------------------------------------------------

// Exactly `byteCount` bytes, most significant first, holding the low 8 * byteCount bits of
// `value` (zero bytes in front of a field wider than eight bytes); empty for 0 or less.
QByteArray unsignedToBE(quint64 value, int byteCount);
// Two's complement of `value` in exactly `byteCount` bytes, most significant first: the low bytes
// of a narrow field, sign-extended in front of a field wider than eight bytes; empty for 0 or less.
QByteArray signedToBE(qint64 value, int byteCount);
// All bytes read as one big-endian number; of more than eight bytes only the last eight count.
// 0 for no bytes.
quint64 unsignedFromBE(const QByteArray& bytes);
// All bytes read as one big-endian two's complement number: the sign comes from the top bit of the
// first byte when there are fewer than eight; of more than eight only the last eight count.
qint64 signedFromBE(const QByteArray& bytes);

// ---- Packed bit fields ------------------------------------------------------------------------

// The value of a packed bit field in `byteCount` bytes, most significant first: `fieldBytes` read
// as one big-endian number (of more than eight bytes only the last eight count), ANDed with `mask`
// and shifted right by `shift`. A shift outside 0..63 leaves the value 0. The read-back check and
// the response decoder both read bit fields this way.
QByteArray bitFieldValueBytes(const QByteArray& fieldBytes, quint64 mask, int shift, int byteCount);

// ---- IEEE-754 ---------------------------------------------------------------------------------

// Single precision in 4 bytes, sign and exponent first.
QByteArray floatToBE(float value);
// Double precision in 8 bytes, sign and exponent first.
QByteArray doubleToBE(double value);
// The single-precision number in the 4 bytes at `offset`. When they do not lie inside `bytes` the
// result is 0 and *ok (may be null) false; otherwise *ok is true, even for NaN and infinities.
float floatFromBE(const QByteArray& bytes, int offset, bool* ok);
// The double-precision number in the 8 bytes at `offset`, with *ok as for floatFromBE.
double doubleFromBE(const QByteArray& bytes, int offset, bool* ok);
