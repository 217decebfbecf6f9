#pragma once

// The HART command model: the records every page lists, fills in, encodes, frames, plans, sends
// and decodes, and the free functions that turn a command and its request texts into bytes.
// Everything here is a plain value or a pure function: no signals, no timers, no device access.

#include "dd_catalog.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// ---------------------------------------------------------------------------------------------
// Command and device-profile records
// ---------------------------------------------------------------------------------------------

// Where a definition comes from.
enum class HartCommandSource : int {
    BuiltIn = 0,            // built-in catalogue, and the manual definitions of the general device page
    DeviceDescription = 1,  // imported from a DD package
};

// How requests address the device.
enum class HartAddressMode : int {
    ShortAddress = 0,  // polling address, unless the 5-byte unique address is known
    LongAddress = 1,   // always the 5-byte unique address
};

// "基础" for BuiltIn, "DD" for any other value.
QString hartCommandSourceText(HartCommandSource source);
// "短地址" for ShortAddress, "长地址" for any other value.
QString hartAddressModeText(HartAddressMode mode);

// One value of an enumerated or bit-enumerated field.
struct HartEnumOption
{
    int value = 0;        // the code (a bit mask for BIT_ENUMERATED)
    QString label;        // English text; may be empty
    QString description;  // Chinese text; may be empty
};

// One field of a request or response payload.
struct HartCommandField
{
    quint32 variableId = 0;           // DD item id of the variable; 0 when none is given
    QString name;                     // DD variable identifier
    QString label;                    // Chinese label; may be empty
    QString englishLabel;             // English label; may be empty
    QString type;                     // DD type word as the package gives it (compare case-insensitively)
    int byteSize = 0;                 // bytes on the wire; 0 or less: not given
    QList<HartEnumOption> enumOptions;
    bool hasMinimum = false;
    bool hasMaximum = false;
    bool hasDefaultValue = false;
    double minimumValue = 0;
    double maximumValue = 0;
    double defaultValue = 0;
    QString unit;
    QString displayFormat;
    QString editFormat;
    QList<DdMethodBitField> bitFields;
    quint64 bitMask = 0;              // packed bit field inside the field's bytes; 0: whole bytes
    int bitShift = 0;                 // right shift that brings the masked value down to bit 0
    int byteOffset = -1;              // explicit position; negative: right after the previous field
};

// One HART command as the system knows it: built in, imported from a DD package, or made on the
// spot for a manual command number.
struct HartCommandDefinition
{
    QString id;                   // "builtin:%1", "dd:%1:%2:%3" or "manual:%1"
    QString name;
    QString ddName;
    QString category;             // "Universal", "Common Practice", "DD Standard", "DD Vendor" or empty
    QString access;               // "Read", "Write", "Action", or the DD operation word
    QString description;
    HartCommandSource source = HartCommandSource::BuiltIn;
    int commandNumber = -1;       // -1: no command number, cannot be framed
    quint32 ddItemId = 0;
    QString ddRevision;           // as stored in the package, not normalised
    QString requestItemNames;
    QString replyItemNames;
    QList<HartCommandField> requestFields;
    QList<HartCommandField> responseFields;  // after the response code and device status bytes
    QString requestHint;
    QByteArray defaultPayload;
    bool pollingCandidate = false;
    bool nameDiffersFromDdName = false;
    QString nameSource;
    bool sendable = false;
    QString statusText;
};

// Addressing and timing of the connected device; the source of every request frame.
struct HartDeviceProfile
{
    QString id;
    QString name;
    QString portName;
    int pollingAddress = 0;            // readers clamp it to 0..63
    HartAddressMode addressMode = HartAddressMode::ShortAddress;
    QByteArray longAddress;            // 5-byte unique address from command 0; empty until known
    int configurationChangeCounter = -1;
    int preambleCount = 5;             // readers clamp it to 2..20
    int responseTimeoutMs = 1000;

    // "轮询地址 %1", "长地址 %1" or "长地址未发现".
    QString addressText() const;
    // "%1 | %2 | 前导符 %3": port (or "未选择端口"), addressText(), clamped preamble count.
    QString summaryText() const;
};

Q_DECLARE_METATYPE(HartDeviceProfile)

// Registers HartDeviceProfile with the meta-type system for queued signals. Safe to call any
// number of times.
void registerHartDeviceProfileMetaType();

class HartCommandRepository
{
public:
    // The 37 built-in standard commands in ascending number order, built anew on every call.
    static QList<HartCommandDefinition> builtInCommands();
    // One definition per command object of a loaded DD package (the DD command import).
    static QList<HartCommandDefinition> commandsFromCatalog(const DdCatalog& catalog);
    // The same, charging what the import keeps and does to the load's meter (DdCatalog::loadMeter):
    // past its limits the import stops, keeps nothing, and says in `error` what ran out. The meter
    // as the import leaves it goes to `meter` when one is given.
    static QList<HartCommandDefinition> commandsFromCatalog(const DdCatalog& catalog, QString* error,
                                                            DdLoadBudget* meter = nullptr);
};

// The first definition in `definitions` with this command number; null when there is none. The
// pointer is valid as long as the list is unchanged.
const HartCommandDefinition* findHartCommand(const QList<HartCommandDefinition>& definitions, int commandNumber);

// ---------------------------------------------------------------------------------------------
// Request frames
// ---------------------------------------------------------------------------------------------

struct HartBuiltFrame
{
    QByteArray bytes;    // preambles through the check byte; empty when refused
    quint8 checksum = 0; // the last byte of `bytes`; 0 when refused
};

// The whole request frame of `commandNumber` with `payload` for the device of `profile`.
// Command numbers 256..65535 travel through command 31. Refusals give an empty frame and one
// message in *error (cleared on entry; may be null).
HartBuiltFrame buildHartCommandFrame(const HartDeviceProfile& profile, int commandNumber,
                                     const QByteArray& payload, QString* error);

// ---------------------------------------------------------------------------------------------
// Standard request editor fields and their encoding
// ---------------------------------------------------------------------------------------------

enum class HartStandardInputKind : qint32 {
    UnsignedInteger = 0,  // one decimal integer within minimum..maximum
    Decimal = 1,          // one decimal engineering value
    CodeList = 2,         // 1..maxCount decimal codes, each minimum..maximum
    Text = 3,             // free text of at most maxCount characters
    Date = 4,             // YYYY-MM-DD
    Choice = 5,           // one of `options`; handed on as the option's value in decimal
    EngineeringUnit = 6,  // a unit code of HART Common Table 2, handed on in decimal
};

struct HartStandardInputOption
{
    quint32 value = 0;
    QString label;
};

struct HartStandardInputField
{
    QString key;          // value key the encoder reads
    QString label;
    QString hint;
    QString defaultText;
    HartStandardInputKind kind = HartStandardInputKind::Text;
    quint64 minimum = 0;
    quint64 maximum = 0;
    int maxCount = 0;     // most codes of a code list; most characters of a text
    bool optional = false;
    QList<HartStandardInputOption> options;
};

// The editor fields of a standard command, in display order; empty for commands without any.
QList<HartStandardInputField> hartStandardRequestInputFields(int commandNumber, const HartDeviceProfile& profile);
// True exactly for the 22 commands whose request is built from editor values.
bool hartStandardCommandUsesValueInput(int commandNumber);

// The request data of a standard command from one text per value key. Failure: empty result and
// the first failing field's message in *error (emptied on entry; may be null). An empty result
// with an empty error is a valid empty request.
QByteArray encodeHartStandardRequestPayload(int commandNumber, const QHash<QString, QString>& values,
                                            const HartDeviceProfile& profile, QString* error);

// ---------------------------------------------------------------------------------------------
// DD-described request fields
// ---------------------------------------------------------------------------------------------

// The request data from one text per field (text i for field i; missing texts are empty).
// Failure: empty result and the failing field's message in *error (may be null); success clears
// *error.
QByteArray encodeHartRequestPayload(const QList<HartCommandField>& fields, const QList<QString>& texts,
                                    QString* error);
// The text an editor for `field` starts with.
QString defaultFieldInputText(const HartCommandField& field);

// ---------------------------------------------------------------------------------------------
// DD command naming (hart_semantic_naming.cpp, hart_command_naming.cpp, hart_method_semantics.cpp)
// ---------------------------------------------------------------------------------------------

// What a METHOD, or a group of curve points, says about one HART command. An empty record (all
// three texts empty) says nothing.
struct MethodCommandSemantic
{
    QString name;     // the command name to show; empty: the record says nothing
    QString source;   // where the name comes from (name source and description)
    QString warning;  // a safety note for the operator; may be empty
};

// The Chinese display name of a DD command from its number, DD identifier, operation word and
// the identifiers of its request and response fields (joined by ", "): a DD name that already
// holds Chinese, the standard name of a standard command number, or a verb phrase inferred from
// the identifiers. Never empty.
QString inferHartCommandChineseName(int commandNumber, const QString& ddName, const QString& operation,
                                    const QString& requestFieldNames, const QString& responseFieldNames);

// ---------------------------------------------------------------------------------------------
// Field display labels (hart_field_labels.cpp)
// ---------------------------------------------------------------------------------------------

#include "hart_field_labels.h"

// ---------------------------------------------------------------------------------------------
// Response decoding and value texts (hart_response_decoding.h)
// ---------------------------------------------------------------------------------------------

#include "hart_response_decoding.h"
