#pragma once

// DD responses as named values: the decoding of a response's data field through the command
// records, objects and shapes of a loaded DD package, and the Chinese texts of enumeration
// values, METHOD bit fields and decoded values.
//
// Included at the end of hart_command.h; include hart_command.h to use them.

#include <QList>
#include <QString>

class DdCatalog;
struct DdMethodBitField;
struct HartEnumOption;

// ---------------------------------------------------------------------------------------------
// Response decoding (hart_response_decoding.cpp)
// ---------------------------------------------------------------------------------------------

// One decoded value of a response.
struct HartDecodedVariable
{
    QString name;            // DD identifier of the reply item's object; "var_%1" when unknown
    QString label;           // the object's Chinese label; may be empty
    QString type;            // DD type word as stored (not case-folded)
    int byteSize = 0;        // size of the value as the field or object declares it
    QString valueText;       // the value as text, or "(未知长度)" / "(数据不足)"
    bool decoded = false;    // a known type rule decoded the value
    bool hasMinimum = false;
    bool hasMaximum = false;
    double minimum = 0;
    double maximum = 0;
    QString unit;            // the object's, else the shape's, else "ms" for TIME_VALUE and TIME
    QString rawHex;          // the payload bytes the entry covers ("01 AB")
    QString displayFormat;   // the object's, else the shape's
    QString conversionText;  // hartWireValueRule(type)
    QString meaningText;     // texts of the METHOD bit fields for the raw value
    QString plainValueText;  // raw code in decimal for enumerations and unsigned types, else valueText
    QList<DdMethodBitField> bitFields;
};

// The values of a response data field (response code, device status, then the command's data)
// as the DD package describes the command's reply, in reply-item order. `revision` may be empty
// when the command is described in one DD revision only. Never fails: an empty list means there
// is nothing to decode (negative or unknown command, no reply items, ambiguous revision).
QList<HartDecodedVariable> decodeHartResponseVariables(const DdCatalog& catalog, int commandNumber,
                                                       const QByteArray& payload, const QString& revision);

// One Chinese sentence on how a DD type travels on the wire.
QString hartWireValueRule(const QString& type);

// True for "response_code" and "device_status" in any letter case (not trimmed).
bool isResponseStatusVariable(const QString& name);

// ---------------------------------------------------------------------------------------------
// Enumeration and bit-field texts (hart_value_texts.cpp)
// ---------------------------------------------------------------------------------------------

// The label of an enumeration value: its Chinese text, else its English text, trimmed; a few DD
// words ("DIRECT", "Linear", "Heavy" ...) read the same everywhere. May be empty.
QString hartEnumOptionDisplayLabel(const HartEnumOption& option);

// The label a METHOD gives one value of a bit field, trimmed, with the same fixed renderings of
// DD words; empty when the METHOD gives none.
QString methodBitFieldValueLabel(const DdMethodBitField& field, quint64 value);

// Every value the METHOD compares the field with, "%1=%2" with its label or the value alone,
// joined by ", ".
QString methodBitFieldValuesText(const DdMethodBitField& field);

// The current value of each bit field within `raw`, "Name=value" with its label, or a note when
// the METHOD does not list the value; joined by "；".
QString methodBitFieldCurrentText(const QList<DdMethodBitField>& fields, quint64 raw);

// One rule line per bit field (mask, shift, values, METHOD and the tested expression), joined
// by "；".
QString methodBitFieldsRule(const QList<DdMethodBitField>& fields);

// ---------------------------------------------------------------------------------------------
// Decoded value texts (hart_value_texts.cpp)
// ---------------------------------------------------------------------------------------------

// The value of one entry as shown: text values in quotes, other values with their unit (only
// when decoded) and the meaning of their bit fields.
QString formatDecodedValueText(const HartDecodedVariable& variable);

// "label=value" per entry (the name when there is no label), joined by "；".
QString decodedVariablesSummary(const QList<HartDecodedVariable>& variables);

// One line per entry with name, label, value, type, size and raw bytes, plus a conversion line
// for time values; lines joined by a line feed.
QString decodedVariablesDetail(const QList<HartDecodedVariable>& variables);
