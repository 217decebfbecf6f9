// Builds request payloads and frames from arbitrary DD field layouts, texts, editor values and
// device profiles, and aborts when an encoder breaks one of its promises:
//  - a DD payload never exceeds 255 bytes; a refusal gives an empty payload and a message, a
//    success no message; the same input always gives the same answer;
//  - a one-field layout of an integer type either refuses or holds exactly the typed number;
//  - a standard payload refuses with a message or fits its command's request length;
//  - a built frame has 2..20 preambles, a correct check byte, the primary-master bit, parses
//    back as one request of the same command, and a refusal gives no bytes and a message.
#include "hart_command.h"
#include "hart_command_internal.h"
#include "hart_frame.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Unlike assert, this also runs in builds with NDEBUG. The abort is what makes the fuzzer stop and
// keep the input, so the text must reach stderr first.
void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "request encoding property violated: %s\n", what);
        std::abort();
    }
}

// maxBytes limits bytes, not characters. The explicit length keeps embedded zero bytes, and
// fromUtf8 turns malformed sequences into replacement characters, so any input gives a usable
// string.
QString takeText(FuzzedDataProvider& input, size_t maxBytes)
{
    const std::string bytes = input.ConsumeRandomLengthString(maxBytes);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Three of the eight selector values leave the range low..high: the two int limits and a free int.
// The other five stay inside it. Callers must therefore expect values outside their bounds. When
// the input runs out the selector is 0, which gives the largest int.
int takeSmallOrExtreme(FuzzedDataProvider& input, int low, int high)
{
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
        return std::numeric_limits<int>::max();
    case 1:
        return std::numeric_limits<int>::min();
    case 2:
        return input.ConsumeIntegral<int>();
    default:
        return input.ConsumeIntegralInRange<int>(low, high);
    }
}

HartCommandField takeField(FuzzedDataProvider& input)
{
    static const char* const types[] = {"FLOAT",        "DOUBLE", "INTEGER",  "UNSIGNED",  "INDEX",
                                        "ENUMERATED",   "BIT_ENUMERATED", "PACKED_ASCII", "ASCII", "PASSWORD",
                                        "DATE",         "HART_DATE", "TIME_VALUE", "", "float"};
    HartCommandField field;
    field.name = QStringLiteral("f");
    field.type = QString::fromLatin1(types[input.ConsumeIntegralInRange<size_t>(0, std::size(types) - 1)]);
    field.byteSize = takeSmallOrExtreme(input, -1, 12);
    // -1 stands for a field without a fixed place. The extremes can give other negative offsets
    // too, which is why checkDdPayload tests for an offset below 0 and not for -1.
    field.byteOffset = input.ConsumeBool() ? -1 : takeSmallOrExtreme(input, 0, 260);
    if (input.ConsumeBool()) {
        // Without this branch the field keeps its default mask and shift. The usual shifts of -1
        // to 65 step over both ends of 0 to 63, the range in which a 64-bit shift is defined.
        field.bitMask = input.ConsumeIntegral<quint64>();
        field.bitShift = takeSmallOrExtreme(input, -1, 65);
    }
    if (input.ConsumeBool()) {
        field.hasDefaultValue = true;
        field.defaultValue = input.ConsumeFloatingPoint<double>();
    }
    return field;
}

void checkDdPayload(FuzzedDataProvider& input)
{
    QList<HartCommandField> fields;
    QList<QString> texts;
    // Twelve fields of the largest usual size, 12 bytes, make 144 bytes, so the 255-byte limit is
    // reached only through large offsets or extreme sizes.
    const int count = input.ConsumeIntegralInRange<int>(0, 12);
    for (int i = 0; i < count; ++i) {
        fields << takeField(input);
        // texts runs parallel to fields, so each pass appends exactly one entry to both. The
        // default text is built from the field just appended.
        texts << (input.ConsumeBool() ? defaultFieldInputText(fields.last()) : takeText(input, 40));
    }

    // The old text shows whether the encoder resets the message: a filled payload with "stale"
    // still in place fails the second check below.
    QString error = QStringLiteral("stale");
    const QByteArray payload = encodeHartRequestPayload(fields, texts, &error);
    require(payload.size() <= 255, "DD payload within 255 bytes");
    require(payload.isEmpty() || error.isEmpty(), "a payload comes without a message");
    // The comparison is "at least" because the payload may be longer than the layout asks for. An
    // empty layout passes with an empty payload.
    require(!error.isEmpty() || payload.size() >= ddRequestPayloadSize(fields), "a payload covers its layout");
    if (!error.isEmpty()) {
        require(payload.isEmpty(), "a refusal gives no payload");
    }
    // This call starts from an empty message and the first one from "stale", so a result that
    // leaves the message untouched differs here even when both payloads are empty.
    QString again;
    require(encodeHartRequestPayload(fields, texts, &again) == payload && again == error, "deterministic");

    // Only here is the expected number known without repeating the encoder's layout work: a single
    // field, with no mask and no offset of its own, has its bytes at the start of the payload.
    if (fields.size() == 1 && error.isEmpty() && fields.first().bitMask == 0 && fields.first().byteOffset < 0) {
        const HartCommandField& field = fields.first();
        const QString type = field.type.toUpper();
        const QString text = texts.first().trimmed();
        const QByteArray bytes = payload.left(field.byteSize);
        if (type == QLatin1String("INTEGER") && !text.isEmpty()) {
            // In a big-endian field wider than eight bytes the low-order end comes last. With a
            // size of 12, right(8) takes bytes 4 to 11.
            const qint64 value = field.byteSize >= 8 ? signedFromBE(bytes.right(8)) : signedFromBE(bytes);
            require(QString::number(value) == QString::number(text.toLongLong()), "integer kept whole");
        }
        // toULongLong() reads base 10 here and gives 0 for "0x10", so a hexadecimal text has no
        // usable expected value.
        if (type == QLatin1String("UNSIGNED") && !text.isEmpty() && !text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            require(unsignedFromBE(bytes) == text.toULongLong(), "unsigned kept whole");
        }
    }
}

void checkStandardPayload(FuzzedDataProvider& input)
{
    static const char* const keys[] = {"polling_address", "loop_current_mode", "device_variables", "tag",
                                       "message", "descriptor", "date", "final_assembly_number", "long_tag",
                                       "damping_seconds", "unit_code", "upper_range", "lower_range",
                                       "configuration_change_counter", "fixed_current", "measured_current",
                                       "transfer_function", "device_variable", "trim_point", "trim_value",
                                       "burst_message", "burst_command", "burst_control"};
    const int command = input.ConsumeIntegralInRange<int>(-2, 112);
    QHash<QString, QString> values;
    for (const char* key : keys) {
        // A key left out and a key with an empty text are different inputs, and both occur,
        // because takeText may return nothing.
        if (input.ConsumeBool()) {
            values.insert(QString::fromLatin1(key), takeText(input, 48));
        }
    }
    HartDeviceProfile profile;
    profile.configurationChangeCounter = takeSmallOrExtreme(input, -1, 70000);

    QString error = QStringLiteral("stale");
    const QByteArray payload = encodeHartStandardRequestPayload(command, values, profile, &error);
    // The message decides between refusal and success. A success that left "stale" behind would
    // land here and fail if it had a payload.
    if (!error.isEmpty()) {
        require(payload.isEmpty(), "a standard refusal gives no payload");
        return;
    }
    if (hartStandardCommandUsesValueInput(command)) {
        // requestLengthRequirement answers with an empty text when the length suits the command.
        require(requestLengthRequirement(command, int(payload.size())).isEmpty(), "standard payload length");
    } else {
        require(payload.isEmpty(), "no payload without editor fields");
    }
}

void checkFrame(FuzzedDataProvider& input)
{
    HartDeviceProfile profile;
    profile.addressMode = input.ConsumeBool() ? HartAddressMode::LongAddress : HartAddressMode::ShortAddress;
    profile.pollingAddress = takeSmallOrExtreme(input, -2, 70);
    profile.preambleCount = takeSmallOrExtreme(input, 0, 25);
    profile.configurationChangeCounter = takeSmallOrExtreme(input, -1, 70000);
    // The length is drawn before the bytes. Fewer bytes come back if the input is nearly used up,
    // so the address may be shorter than the number drawn.
    const std::string address = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, 6));
    profile.longAddress = QByteArray(address.data(), qsizetype(address.size()));
    const int command = takeSmallOrExtreme(input, -1, 70000);
    const std::string data = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, 260));
    const QByteArray payload(data.data(), qsizetype(data.size()));

    QString error = QStringLiteral("stale");
    const HartBuiltFrame built = buildHartCommandFrame(profile, command, payload, &error);
    // For frames the missing bytes mark the refusal, not the message as in the payload checks.
    if (built.bytes.isEmpty()) {
        require(!error.isEmpty() && built.checksum == 0, "a refused frame has a message");
        return;
    }
    // isNull is stricter than isEmpty: the builder has to reset the message to a null string, and
    // assigning "" would fail.
    require(error.isNull(), "a built frame clears the message");
    require(built.checksum == quint8(built.bytes.back()), "checksum is the last byte");

    // The parser is new for each frame, so nothing pending from an earlier input can join this
    // one. Empty pending data shows that no byte follows the frame.
    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(built.bytes);
    require(frames.size() == 1 && parser.pendingData().isEmpty(), "one whole frame");
    const HartFrame& frame = frames.first();
    require(frame.preambleCount >= 2 && frame.preambleCount <= 20, "2..20 preambles");
    require(frame.frameType == 2 && !frame.isResponse, "master request");
    require(frame.checksumValid, "check byte");
    // The mask keeps the top two bits of the first address byte. 0x85 gives 0x80 and passes; 0xC5
    // gives 0xC0 and fails because the burst bit is set.
    require((quint8(frame.address.at(0)) & 0xC0) == 0x80, "primary master, no burst bit");
    // Command 31 given directly carries whatever extended number its payload starts with.
    require(command == 31 || hartFrameCommandNumber(frame) == command, "command number");
    require(frame.data.size() <= 255, "data within 255 bytes");
}

} // namespace

// One draw picks the encoder under test and the rest of the input feeds it. The order of the draws
// is the format of the saved inputs: adding, removing or moving one changes what every stored
// corpus file means.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        checkDdPayload(input);
        break;
    case 1:
        checkStandardPayload(input);
        break;
    default:
        checkFrame(input);
        break;
    }
    return 0;
}
