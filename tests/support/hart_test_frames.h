#pragma once

// HART frames for tests of the code that formats and shows frames: bytes made by the simulator's
// own encoder, read back by the program's parser.

#include "hart_frame.h"

#include <QByteArray>

// The one complete frame in `bytes`; a default frame when there is not exactly one.
HartFrame parseSingleHartFrame(const QByteArray& bytes);

// A response with `data` (response code, device status, payload) from the device at `address`,
// by default a long-form ACK from A6 06 12 34 56; `badCheck` spoils the check byte.
QByteArray hartTestResponseBytes(quint8 command, const QByteArray& data, bool badCheck = false,
                                 quint8 delimiter = 0x86, const QByteArray& address = QByteArray::fromHex("A606123456"));
HartFrame hartTestResponse(quint8 command, const QByteArray& data, bool badCheck = false, quint8 delimiter = 0x86,
                           const QByteArray& address = QByteArray::fromHex("A606123456"));
