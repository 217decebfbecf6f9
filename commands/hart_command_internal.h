#pragma once

// Helpers shared by the source files of the command model and reached by its tests. Not for use
// outside commands/ and tests/commands/.

#include "hart_command.h"
#include "hart_value_codec.h"

// Most data bytes a HART request frame carries.
constexpr int hartMaxRequestDataBytes = 255;

// The request length check of the frame builder: an empty text when `length` data bytes are
// accepted for `commandNumber` (or the command has no check), else the requirement text such as
// "必须为 4 字节".
QString requestLengthRequirement(int commandNumber, int length);

// Bytes of the zero-filled payload that the DD field layout needs before anything is encoded:
// every field extends from its explicit offset, or from the end of the layout so far, by its byte
// size (1 when unknown). 64-bit arithmetic; never overflows for any int sizes and offsets.
qint64 ddRequestPayloadSize(const QList<HartCommandField>& fields);

// The naming helpers of the DD command import: semantic naming rules, command name inference and
// METHOD command semantics.
#include "hart_semantic_naming.h"
