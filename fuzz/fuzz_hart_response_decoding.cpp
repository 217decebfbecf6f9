// Imports the commands of an arbitrary small catalog (objects of any type, size and revision,
// command records with arbitrary items and masks, shapes, METHODs) and decodes an arbitrary
// response with it, and aborts when the import or the decoder breaks one of its promises:
//  - the import gives one definition per command object, every field placed at an offset of 0
//    or more, and a default payload only for a sendable-sized request of at most 255 bytes;
//  - every decoded entry covers only bytes of the response: its raw bytes are a run of the
//    payload, and an entry without bytes is short or of unknown size;
//  - an entry of unknown size is the last one; the same input always gives the same entries.
#include "hart_command.h"
#include "hart_dd_import_internal.h"
#include "hart_frame.h"

#include "dd_catalog_test_access.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "response decoding property violated: %s\n", what);
        std::abort();
    }
}

// The first two entries are the same numbers with and without leading zeros. Equal revisions can
// thus differ as text, and the last two do not have the number/number form.
const char* const kRevisions[] = {"03/01", "3/1", "04/01", "G/1", ""};
const char* const kTypes[] = {"FLOAT",  "DOUBLE",       "INTEGER", "UNSIGNED",   "INDEX", "ENUMERATED",
                              "BIT_ENUMERATED", "PACKED_ASCII", "ASCII", "PASSWORD", "DATE",  "HART_DATE",
                              "TIME_VALUE", "TIME", "",     "float"};
const char* const kNames[] = {"response_code", "device_status", "expansion_code", "pv_value", "pv_unit",
                              "curve_in1",     "curve_out2",    "reserved_1",     "",         "mode_bits"};
const char* const kOperations[] = {"read", "write", "action", "", "READ"};

// N comes from the array itself, so a word added to a table is drawn without further changes. A
// table must hold at least one word, or N - 1 would wrap around.
template <size_t N>
QString pick(FuzzedDataProvider& input, const char* const (&words)[N])
{
    return QString::fromLatin1(words[input.ConsumeIntegralInRange<size_t>(0, N - 1)]);
}

// Eight of the ten selector values give -1 to 10, so negative, zero and ordinary sizes are common
// and the huge ones stay rare enough for decoding to get past the first item.
int takeSize(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
        return std::numeric_limits<int>::max();
    case 1:
        return input.ConsumeIntegral<int>();
    default:
        return input.ConsumeIntegralInRange<int>(-1, 10);
    }
}

// Half of the selector values give 0, a third a mask within 16 bits, and the rest any 64-bit mask,
// including ones with gaps.
quint64 takeMask(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
        return input.ConsumeIntegral<quint64>();
    case 1:
    case 2:
        return input.ConsumeIntegralInRange<quint64>(0, 0xFFFF);
    default:
        return 0;
    }
}

// 148 to 156 is the range from which takeCatalog gives ids to variables and shapes. Keep the three
// ranges equal, or the items of a command record hardly ever find an object. The free id covers
// the item that resolves to nothing.
uint takeItemId(FuzzedDataProvider& input)
{
    return input.ConsumeBool() ? uint(input.ConsumeIntegralInRange<int>(148, 156)) : input.ConsumeIntegral<uint>();
}

// Fills the catalog's own lists directly, with no file involved, in a fixed order: variables,
// commands with one record each, shapes, then at most one method. Each part may be empty. The ids
// link the parts, so their ranges have to be changed together.
DdCatalog takeCatalog(FuzzedDataProvider& input)
{
    DdCatalog catalog;
    // This is a reference into catalog, so each append below changes the catalog that is returned.
    QList<DdObject>& objects = DdCatalogTestAccess::objects(catalog);
    const int variableCount = input.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < variableCount; ++i) {
        DdObject object;
        object.kind = QStringLiteral("variable");
        // Up to eight variables share nine ids, so two of them often have the same id, with equal
        // or different revisions.
        object.id = uint(input.ConsumeIntegralInRange<int>(148, 156));
        object.name = pick(input, kNames);
        object.revision = pick(input, kRevisions);
        object.details->typeName = pick(input, kTypes);
        object.details->size = takeSize(input);
        if (input.ConsumeBool())
            object.details->enumMembers = {{input.ConsumeIntegral<int>(), QStringLiteral("m"), QStringLiteral("Linear"), QString()}};
        if (input.ConsumeBool()) {
            DdMethodBitField bit;
            bit.name = object.name;
            bit.mask = takeMask(input);
            // The shift is any int, independent of the mask, and may be negative or beyond 63.
            bit.shift = input.ConsumeIntegral<int>();
            bit.values = {input.ConsumeIntegral<quint64>()};
            object.details->bitFields = {bit};
        }
        objects.append(object);
    }

    const int commandCount = input.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < commandCount; ++i) {
        DdObject command;
        command.kind = QStringLiteral("command");
        // Commands get the distinct ids 200 to 203, away from the small range of the variables.
        command.id = uint(200 + i);
        command.name = QStringLiteral("cmd_%1").arg(i);
        command.revision = pick(input, kRevisions);
        command.details->operation = pick(input, kOperations);
        // The two numbers are drawn separately and may disagree. Both can be -1, and both can go
        // past 255, the largest one-byte number.
        command.details->templateCommandNumber = input.ConsumeIntegralInRange<int>(-1, 300);
        command.details->nameCommandNumber = input.ConsumeIntegralInRange<int>(-1, 300);
        command.details->templateStatus = input.ConsumeBool() ? QStringLiteral("fm8 template parsed") : QStringLiteral("fm8 partial");
        objects.append(command);

        DdCommandTemplate record;
        // Half of the records belong to their own command. The others take an id from 200 to 204,
        // so a record may point to another command, double an existing record or, with 204, match
        // no command at all.
        record.id = input.ConsumeBool() ? command.id : uint(200 + input.ConsumeIntegralInRange<int>(0, 4));
        record.revision = input.ConsumeBool() ? command.revision : pick(input, kRevisions);
        record.commandNumber = command.details->templateCommandNumber;
        record.status = command.details->templateStatus;
        for (int side = 0; side < 2; ++side) {
            // Both branches of each conditional are lvalues of one type, so the references bind to
            // the record's own lists. A plain copy here would lose every append below.
            QList<uint>& ids = side == 0 ? record.requestItemIds : record.replyItemIds;
            QList<quint64>& masks = side == 0 ? record.requestItemMasks : record.replyItemMasks;
            const int count = input.ConsumeIntegralInRange<int>(0, 6);
            for (int k = 0; k < count; ++k) {
                ids.append(takeItemId(input));
                // A mask is not added for each id, so the lists may differ in length and a mask
                // may stand beside another id. With three ids and a mask drawn only for the third,
                // that mask ends up at index 0.
                if (input.ConsumeBool())
                    masks.append(takeMask(input));
            }
        }
        DdCatalogTestAccess::commandTemplates(catalog).append(record);
    }

    const int shapeCount = input.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < shapeCount; ++i) {
        DdShape shape;
        shape.id = input.ConsumeIntegralInRange<int>(148, 156);
        shape.revision = pick(input, kRevisions);
        shape.unitText = QStringLiteral("u");
        shape.hasDefaultValue = input.ConsumeBool();
        // The value is drawn even when the flag says there is none, so a shape may carry a number
        // that the flag disowns.
        shape.defaultValue = input.ConsumeFloatingPoint<double>();
        if (input.ConsumeBool())
            shape.enumMembers = {{input.ConsumeIntegral<int>(), QStringLiteral("s"), QStringLiteral("Heavy"), QString()}};
        DdCatalogTestAccess::shapes(catalog).append(shape);
    }

    if (input.ConsumeBool()) {
        DdMethod method;
        method.name = input.ConsumeBool() ? QStringLiteral("manual_adjust") : QStringLiteral("user_defined_method");
        method.labelEn = QStringLiteral("Valve Characterization");
        method.revision = pick(input, kRevisions);
        const int count = input.ConsumeIntegralInRange<int>(0, 4);
        for (int i = 0; i < count; ++i)
            method.commandNumbers.append(input.ConsumeIntegralInRange<int>(0, 300));
        DdCatalogTestAccess::methods(catalog).append(method);
    }
    return catalog;
}

void checkImport(const DdCatalog& catalog)
{
    // The repository gets the finished catalog. Comparing the counts shows a command that was
    // dropped, merged or given twice, whatever its record looked like.
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(catalog);
    require(definitions.size() == catalog.commandObjects().size(), "one definition per command object");
    for (const HartCommandDefinition& definition : definitions) {
        // Looping over pointers applies the same rule to both lists without copying them.
        for (const QList<HartCommandField>* fields : {&definition.requestFields, &definition.responseFields}) {
            for (const HartCommandField& field : *fields)
                require(field.byteOffset >= 0, "every imported field has an offset");
        }
        // The limit holds for the default payload alone: a layout may be larger, and then it has
        // to come without one.
        require(definition.defaultPayload.size() <= 255, "default payload within 255 bytes");
        require(definition.defaultPayload.isEmpty() || !definition.requestFields.isEmpty(),
                "default payload only with request fields");
    }
}

void checkDecode(const DdCatalog& catalog, int command, const QByteArray& payload, const QString& revision)
{
    const QList<HartDecodedVariable> entries = decodeHartResponseVariables(catalog, command, payload, revision);
    // Both sides are compared as hex text, so this works only while the decoder writes rawHex in
    // the form that bytesToHex gives.
    const QString payloadHex = bytesToHex(payload);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const HartDecodedVariable& entry = entries.at(i);
        // The two texts mean "not enough data" and "unknown length". They are matched exactly, so
        // rewording them in the decoder needs the same change here.
        if (entry.rawHex.isEmpty()) {
            require(entry.valueText == QStringLiteral("(数据不足)") || entry.valueText == QStringLiteral("(未知长度)"),
                    "an entry without bytes is short or of unknown size");
            require(!entry.decoded, "an entry without bytes is not decoded");
        } else {
            require(payloadHex.contains(entry.rawHex), "raw bytes are a run of the payload");
            require(entry.rawHex.size() <= payloadHex.size(), "raw bytes within the payload");
        }
        // Items follow one another in the payload, so after one of unknown size the place of the
        // next cannot be worked out.
        if (entry.valueText == QStringLiteral("(未知长度)"))
            require(i == entries.size() - 1, "unknown size ends the list");
    }
    const QList<HartDecodedVariable> again = decodeHartResponseVariables(catalog, command, payload, revision);
    // The sizes must be compared first, because the loop below uses the same index in both lists.
    require(again.size() == entries.size(), "same input, same entries");
    for (qsizetype i = 0; i < entries.size(); ++i)
        require(again.at(i).valueText == entries.at(i).valueText && again.at(i).name == entries.at(i).name,
                "same input, same entries");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const DdCatalog catalog = takeCatalog(input);
    // This is the range of the command numbers in takeCatalog, so the decoder can meet a command
    // that the catalog has.
    const int command = input.ConsumeIntegralInRange<int>(-1, 300);
    const QString revision = input.ConsumeBool() ? QString() : pick(input, kRevisions);
    // This has to be the last draw because it empties the provider. With nothing left the vector's
    // pointer may be null, which QByteArray accepts with a length of 0.
    const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
    const QByteArray payload(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));

    checkImport(catalog);
    checkDecode(catalog, command, payload, revision);
    return 0;
}
