#pragma once

// The values of an INI settings file as the settings object decodes them, found without a
// settings object. The settings object turns some values into more than text while it reads the
// file (the "@Variant(...)" form holds a serialized value of any type, depth and size), so the
// file is read here first, in pieces, with the settings object's own rules: lines (which a quoted
// stretch or a backslash before the line end continues, and a ";" outside quotes ends), section
// headers, comments, the first "=" outside quotes, then in the value quotes, backslash escapes
// (hexadecimal and octal ones to any length, of which a character keeps the low 16 bits), lists
// split at commas outside quotes, blanks skipped before an element and cut after it, and UTF-8
// decoded across the whole value, a sequence left open before an escape or a comma ending only
// after it. Every value of a key line is decoded, whichever section it is in; a byte order mark
// at the start of the file stays part of the first line (the settings object reads that line
// too). At most `keep` characters of one element are kept; besides them, memory grows only with
// the longest stretch of bytes from 0x80 on between two backslashes, quotes or commas of a value
// (which the settings object decodes in one piece too), and so with the file's size bound at most.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <functional>

class SettingsIniValueReader
{
public:
    // Called for each value of the file in order, once for each of its elements (a value without
    // a comma outside quotes is one element): the element's text, at most `keep` characters of
    // it (`cut` when it was longer), and whether it is the last element of its value.
    using ElementFound = std::function<void(const QString& text, bool cut, bool last)>;

    SettingsIniValueReader(qsizetype keep, ElementFound found);

    // The next bytes of the file; the file may come in pieces of any size.
    void read(QByteArrayView bytes);
    // The end of the file: the value of its last line, if any, is reported.
    void finish();

private:
    enum class LineState { Start, Comment, Text, Escape, EscapeLineEnd };
    enum class ValueState { SkipBlanks, Normal, Escape, EscapeHexStart, Hex, Octal, EscapeLineEnd };

    void endLine();
    void startValue();
    void readValue(const char* bytes, qsizetype size);
    // One byte of the value in the state `valueState`; false when the byte is left for the
    // normal state to take.
    bool takeEscapeByte(char byte);
    // The decoder takes each run of plain bytes (up to a backslash, a quote or a comma) in one
    // piece as the settings object does: a UTF-8 sequence left open at the end of one call comes
    // out differently from one that a single call sees whole.
    void decode(QByteArrayView bytes);
    void decodeRun();
    void decodeRunUpToAscii();
    void append(const QString& decoded);
    void append(QChar character);
    void chopTrailingBlanks();
    void endElement(bool last);
    void endValue();

    const qsizetype keep;
    const ElementFound found;

    LineState lineState = LineState::Start;
    bool lineQuoted = false;
    bool headerLine = false;
    bool inValue = false;
    char lineEscapedEnd = 0;

    ValueState valueState = ValueState::SkipBlanks;
    bool valueQuoted = false;
    bool elementQuoted = false;
    char valueEscapedEnd = 0;
    quint32 escapeValue = 0;
    qsizetype chopLimit = 0;
    QString text;
    bool cut = false;
    QByteArray run;
    QStringDecoder decoder{QStringDecoder::Utf8};
    // Whether the decoder has had bytes since the value started, and whether it may keep some of
    // them for what follows.
    bool decoderFed = false;
    bool decoderKeeps = false;
};
