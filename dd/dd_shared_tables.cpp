// Compiled DD files: the shared enumeration and unit tables, and the enumeration values of one
// variable record labelled from them or from the dictionary.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_dictionary_runs.h"
#include "dd_file_bytes.h"
#include "dd_scan_work.h"
#include "dd_shared_tables.h"
#include "hart_bytes.h"

#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cstring>

using namespace dd_internal;

namespace {

// The field length counts the closing 0x00, so 2 is the shortest field that still holds one name
// character.
constexpr int kMinEnumNameField = 2;
constexpr int kMaxEnumNameField = 80;
// A text length below 3 counts as no text, and the entry's name then stands in for the English
// text.
constexpr int kMinEnumText = 3;
constexpr int kMinUnitNameField = 2;
constexpr int kMaxUnitNameField = 32;
// The bare items of stage 2 carry length 7, just under this bound, so stage 1 never takes one of
// them as a labelled item.
constexpr int kMinValueItem = 8;
constexpr int kMaxValueItem = 96;
// Work units of an entry of a shared table taken from a file, beside the pass over its bytes:
// its name and record made; and of each byte of its localized text, decoded, split at its bars
// and sorted by tag. An entry's text may hold the next entries, so that a byte can be read as
// the text of many.
constexpr qint64 kUnitsPerTableEntry = 200;
constexpr qint64 kUnitsPerTableTextByte = 24;

bool isEnumNameByte(quint8 byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
        || byte == '_';
}

// Units need a few signs more than enumeration names, as in m/s or %.
bool isUnitNameByte(quint8 byte)
{
    return isEnumNameByte(byte) || byte == '-' || byte == '.' || byte == '/' || byte == '%';
}

// The caller makes sure that the range lies inside the data. The name field minimum of 2 leaves at
// least one byte to test.
bool allBytes(const QByteArray& data, qsizetype from, qsizetype count, bool (*test)(quint8))
{
    for (qsizetype i = from; i < from + count; ++i) {
        if (!test(byteAt(data, i)))
            return false;
    }
    return true;
}

// A tag is 2 to 8 letters, ASCII or other Unicode letters. A digit, blank or hyphen rules it out,
// so "en" passes and "en-us" does not.
bool isPipeTag(const QString& tag)
{
    if (tag.size() < 2 || tag.size() > 8)
        return false;
    for (const QChar c : tag) {
        const ushort u = c.unicode();
        const bool asciiLetter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!asciiLetter && !(u >= 0x80 && c.isLetter()))
            return false;
    }
    return true;
}

// The enumeration entries of one file, in file order.
// The first position at or after `from` that holds `byte` and has `room` bytes from it on inside
// the data; -1 when there is none.
qsizetype nextPositionOf(const QByteArray& data, qsizetype from, quint8 byte, qsizetype room)
{
    const qsizetype end = data.size() - room + 1;  // positions below this have the room
    // This also catches data shorter than the room, where end is zero or less, and keeps the
    // memchr length below from going negative.
    if (from >= end)
        return -1;
    const void* hit = std::memchr(data.constData() + from, byte, size_t(end - from));
    return hit ? static_cast<const char*>(hit) - data.constData() : -1;
}

// With a meter, the scans below charge every candidate they stop at and every entry they take,
// and end at the first charge past its limits; the enumeration entries are also charged what they
// would keep before they are taken, and the scan past the byte limit runs the meter out.
QList<DdEnumMember> scanEnumEntries(const QByteArray& data, DdLoadBudget* budget)
{
    QList<DdEnumMember> entries;
    const qsizetype size = data.size();
    DdScanWork work(budget);
    // The sum over the whole list so far, because each check asks whether all entries together fit
    // and not just the next one.
    qint64 kept = 0;
    qsizetype i = 0;
    // The room of 7 covers the three marker bytes, the value, the field length and the shortest
    // name field, so the reads up to i + 4 need no bounds check of their own.
    while ((i = nextPositionOf(data, i, 0x87, 7)) >= 0) {
        if (!work.stopAt(i))
            break;
        const int n = byteAt(data, i + 4);
        // An entry is 87 EC 80, a value byte, the field length n and n bytes of name ending in
        // 0x00. With 87 EC 80 05 04 "OFF" 00 the value is 5, n is 4, and the text length byte is
        // expected at i + 9. The test against size must come before the terminator is read.
        const bool accepted = byteAt(data, i) == 0x87 && byteAt(data, i + 1) == 0xEC && byteAt(data, i + 2) == 0x80
            && n >= kMinEnumNameField && n <= kMaxEnumNameField && i + 5 + n <= size
            && byteAt(data, i + 5 + n - 1) == 0x00 && allBytes(data, i + 5, n - 1, isEnumNameByte);
        if (!accepted) {
            // One byte only, since a real entry may begin inside the bytes of a rejected
            // candidate.
            ++i;
            continue;
        }
        const qsizetype textLengthAt = i + 5 + n;
        const int t = textLengthAt < size ? byteAt(data, textLengthAt) : 0;
        const bool hasText = t >= kMinEnumText && textLengthAt + 1 + t <= size;
        // Paid before the text is decoded, so an entry past the limit costs no decoding. A text of
        // 10 bytes makes 200 + 24 * 10 = 440 units.
        if (!work.spend(kUnitsPerTableEntry + (hasText ? kUnitsPerTableTextByte * t : 0)))
            break;
        // At most the name and the text decoded, each in its own block.
        kept += DdLoadBudget::listBytes<DdEnumMember>(1) + DdLoadBudget::textBytes(n - 1)
            + (hasText ? 2 * DdLoadBudget::textBytes(t) : DdLoadBudget::textBytes(n - 1));
        // The entry that does not fit is never built, and those taken before it are still
        // returned.
        if (budget && !budget->fits(kept)) {
            budget->keep(kept, DdLoadBudget::Kind::Values);
            break;
        }
        DdEnumMember member;
        member.value = byteAt(data, i + 3);
        member.name = QString::fromLatin1(data.constData() + i + 5, n - 1);
        if (textLengthAt < size) {
            if (hasText) {
                const QMap<QString, QString> texts =
                    parseLocalizedPipeText(QString::fromUtf8(data.constData() + textLengthAt + 1, t));
                member.textEn = texts.value(QStringLiteral("en"));
                member.textZh = texts.value(QStringLiteral("zh"));
            }
        }
        // The name has at least one character, so the English text of a member is never empty. The
        // Chinese text may be.
        if (member.textEn.isEmpty())
            member.textEn = member.name;
        entries.append(member);
        i += 5 + n;  // the text bytes are scanned again
    }
    return entries;
}

// The unit entries of one file by code; the first entry of a code wins.
QHash<int, DdUnitInfo> scanUnitEntries(const QByteArray& data, DdLoadBudget* budget)
{
    QHash<int, DdUnitInfo> units;
    const qsizetype size = data.size();
    DdScanWork work(budget);
    qsizetype i = 0;
    while ((i = nextPositionOf(data, i, 0x87, 7)) >= 0) {
        if (!work.stopAt(i))
            break;
        const quint8 page = byteAt(data, i + 2);
        const int n = byteAt(data, i + 4);
        if (byteAt(data, i) != 0x87 || byteAt(data, i + 1) != 0xE8 || (page != 0x80 && page != 0x81)
            || n < kMinUnitNameField || n > kMaxUnitNameField || i + 5 + n > size) {
            ++i;
            continue;
        }
        // The name ends in the field's last byte, or takes the whole field when the byte after it
        // is 0x00.
        qsizetype terminator = -1;
        int nameLength = 0;
        // Both forms give the same name: n = 4 over "bar" 00 and n = 3 over "bar" with 00 behind
        // it both yield nameLength 3. The text length byte follows the 0x00 in either case.
        if (byteAt(data, i + 5 + n - 1) == 0x00) {
            terminator = i + 5 + n - 1;
            nameLength = n - 1;
        } else if (i + 5 + n < size && byteAt(data, i + 5 + n) == 0x00) {
            terminator = i + 5 + n;
            nameLength = n;
        }
        if (terminator < 0 || !allBytes(data, i + 5, nameLength, isUnitNameByte)) {
            ++i;
            continue;
        }
        const qsizetype textLengthAt = terminator + 1;
        const int t = textLengthAt < size ? byteAt(data, textLengthAt) : 0;
        // There is no minimum of 3 here as for enumerations: a text too short to hold a tag parses
        // to nothing and the name takes its place.
        const bool hasText = t != 0 && textLengthAt + 1 + t <= size;
        if (!work.spend(kUnitsPerTableEntry + (hasText ? kUnitsPerTableTextByte * t : 0)))
            break;
        DdUnitInfo unit;
        // Byte 05 is code 5 on page 80 and code 133 on page 81. loadVariableShapes builds unitCode
        // by the same sum, and the two must agree for its lookup in sharedUnits to hit.
        unit.code = byteAt(data, i + 3) + (page == 0x81 ? 128 : 0);
        unit.name = QString::fromLatin1(data.constData() + i + 5, nameLength);
        if (textLengthAt < size) {
            if (hasText) {
                const QMap<QString, QString> texts =
                    parseLocalizedPipeText(QString::fromUtf8(data.constData() + textLengthAt + 1, t));
                unit.textEn = texts.value(QStringLiteral("en"), unit.name);
                unit.textZh = texts.value(QStringLiteral("zh"));
            }
        }
        if (unit.textEn.isEmpty())
            unit.textEn = unit.name;
        if (!units.contains(unit.code))
            units.insert(unit.code, unit);
        i += 5 + n;
    }
    return units;
}

}  // namespace

namespace dd_internal {

// Splits the text at its bars, ignores what stands before the first one and reads the rest as
// pairs of tag and text: "|en|Off|de|Aus" gives en = Off and de = Aus. Tags are stored in lower
// case because the callers look up "en" and "zh". A repeated tag keeps its last text.
QMap<QString, QString> parseLocalizedPipeText(const QString& text)
{
    QMap<QString, QString> result;
    // Empty parts must stay, or an empty text would shift the pairs: "|en||de|Aus" still reads de
    // = Aus.
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() <= 2)
        return result;
    qsizetype tagIndex = 1;
    qsizetype textIndex = 2;
    while (textIndex < parts.size()) {
        const QString tag = parts.at(tagIndex).trimmed();
        if (isPipeTag(tag)) {
            result.insert(tag.toLower(), parts.at(textIndex).trimmed());
            tagIndex += 2;
            textIndex += 2;
        } else {
            // A part that is no tag is stepped over alone, which brings the pairs back in line: in
            // "|en|Off|1|de|Aus" the 1 is passed and de is read next.
            ++tagIndex;
            ++textIndex;
        }
    }
    return result;
}

// Ranks the entries of the ordinal and language in one pass: the file itself, then the first
// non-empty text of a file with the same base name, then the first non-empty text of any file.
// Without a match the result is a null string.
QString dictionaryTextAtOrdinalForSource(const QList<DdDictionaryString>& dictionary,
                                         const QString& language, int ordinal,
                                         const QString& fileName)
{
    const QString baseName = QFileInfo(fileName).completeBaseName();
    const DdDictionaryString* sameBase = nullptr;
    const DdDictionaryString* anyFile = nullptr;
    for (const DdDictionaryString& entry : dictionary) {
        if (entry.ordinal != ordinal || entry.language.compare(language, Qt::CaseInsensitive) != 0)
            continue;
        // An entry of the file itself ends the search even when its text is empty, so no other
        // file's text replaces it.
        if (entry.fileName.compare(fileName, Qt::CaseInsensitive) == 0)
            return entry.text;
        if (entry.text.isEmpty())
            continue;
        if (!sameBase && QFileInfo(entry.fileName).completeBaseName().compare(baseName, Qt::CaseInsensitive) == 0)
            sameBase = &entry;
        if (!anyFile)
            anyFile = &entry;
    }
    if (sameBase)
        return sameBase->text;
    if (anyFile)
        return anyFile->text;
    return QString();
}

// Builds and owns its index. m_texts points into what m_own holds, so m_own must be declared
// before m_texts in the class, as members are initialized in declaration order.
DdSourceDictionary::DdSourceDictionary(const QList<DdDictionaryString>& dictionary, const QString& fileName)
    : m_own(std::make_shared<DdDictionaryOrdinalRuns>(dictionary)), m_texts(m_own.get()),
      m_source(DdDictionaryOrdinalRuns::source(fileName))
{
}

// Only borrows the index, which must outlive this object.
DdSourceDictionary::DdSourceDictionary(const DdDictionaryOrdinalRuns& dictionary, const QString& fileName)
    : m_texts(&dictionary), m_source(DdDictionaryOrdinalRuns::source(fileName))
{
}

QString DdSourceDictionary::text(const QString& language, int ordinal) const
{
    return m_texts->textForSource(language, ordinal, m_source);
}

// Builds an index of the dictionary for this one call. For many records of one file, make one
// DdSourceDictionary and use the overload below, as loadVariableShapes does.
void extractEnumMembers(const QByteArray& record, const QList<DdEnumMember>& sharedEnums,
                        const QHash<int, DdUnitInfo>& sharedUnits,
                        const QList<DdDictionaryString>& dictionary, const QString& fileName,
                        const QString& variableName, QList<DdEnumMember>* out)
{
    extractEnumMembers(record, sharedEnums, sharedUnits, DdSourceDictionary(dictionary, fileName), variableName,
                       out);
}

// Stage 1 takes items that carry their own dictionary ordinal; stage 2 runs only when that labels
// nothing. Either way the members come out in ascending order of value, each value once, and out
// is left empty when the record holds no items.
void extractEnumMembers(const QByteArray& record, const QList<DdEnumMember>& sharedEnums,
                        const QHash<int, DdUnitInfo>& sharedUnits, const DdSourceDictionary& texts,
                        const QString& variableName, QList<DdEnumMember>* out)
{
    out->clear();
    const qsizetype size = record.size();

    // Stage 1: inline value items labelled by dictionary ordinals.
    QMap<quint32, DdEnumMember> labelled;
    qsizetype p = 0;
    while (p + 4 <= size) {
        int length = 0;
        int lengthBytes = 0;
        if (byteAt(record, p) != 0xCD || !readBase128Value(record, int(p + 1), &length, &lengthBytes)
            || length < kMinValueItem || length > kMaxValueItem || p + 1 + lengthBytes + length > size) {
            ++p;
            continue;
        }
        const QByteArray item = record.mid(p + 1 + lengthBytes, length);
        // Moved on before the item is checked, so each continue below drops the whole item and the
        // loop still advances.
        p += 1 + lengthBytes + length;
        if (byteAt(item, 0) != 0x00)
            continue;
        int k = -1;
        // Finds the 03 00 that ends the value, which fills bytes 1 to k - 1 and so is one to four
        // bytes long. For an item starting 00 01 2C 03 00, k is 3, the value is 0x012C = 300 and
        // the ordinal starts at byte 9.
        for (int candidate = 2; candidate <= 5 && item.size() > candidate + 1; ++candidate) {
            if (byteAt(item, candidate) == 0x03 && byteAt(item, candidate + 1) == 0x00) {
                k = candidate;
                break;
            }
        }
        if (k < 0 || item.size() <= k + 6)
            continue;
        if (k - 1 == 4 && (byteAt(item, 1) & 0x80) != 0)
            continue;  // a four-byte value must stay below 2^31
        quint32 value = 0;
        for (int i = 1; i < k; ++i)
            value = (value << 8) | byteAt(item, i);
        int ordinal = 0;
        int ordinalBytes = 0;
        // The ordinal must end exactly where the item does; bytes left over mean that the item has
        // another layout.
        if (!readBase128Value(item, k + 6, &ordinal, &ordinalBytes) || k + 6 + ordinalBytes != item.size())
            continue;
        DdEnumMember member;
        member.value = int(value);
        member.textEn = texts.text(QStringLiteral("en"), ordinal).trimmed();
        member.textZh = texts.text(QStringLiteral("zh"), ordinal).trimmed();
        // An item without text in either language is dropped, and if that happens to all of them
        // stage 2 gets its turn. A later item with the same value replaces the earlier one.
        if (!member.textEn.isEmpty() || !member.textZh.isEmpty())
            labelled.insert(value, member);
    }
    if (!labelled.isEmpty()) {
        *out = labelled.values();
        return;
    }

    // Stage 2: bare value codes, labelled by the unit table, the shared table or generically.
    QList<int> codes;
    p = 0;
    while (p + 8 <= size) {
        int unused = 0;
        int valueBytes = 0;
        // The layout is CD 07 00, the code, 03 02 and a base-128 number that is read only for its
        // length, to step past it.
        if (byteAt(record, p) == 0xCD && byteAt(record, p + 1) == 0x07 && byteAt(record, p + 2) == 0x00
            && byteAt(record, p + 4) == 0x03 && byteAt(record, p + 5) == 0x02
            && readBase128Value(record, int(p + 6), &unused, &valueBytes)) {
            const int code = byteAt(record, p + 3);
            // A code is one byte, so the list stays at 256 entries or fewer and a linear search
            // will do.
            if (!codes.contains(code))
                codes.append(code);
            p += 6 + valueBytes;
        } else {
            ++p;
        }
    }
    if (codes.isEmpty())
        return;
    std::sort(codes.begin(), codes.end());

    const qsizetype codeCount = codes.size();
    const int largest = codes.last();
    qsizetype unitHits = 0;
    for (int code : codes) {
        if (sharedUnits.contains(code))
            ++unitHits;
    }
    const qsizetype sharedCount = sharedEnums.size();
    const QString lower = variableName.toLower();
    // Every code must be a known unit, and there must be two or more with the largest at least 16.
    // Small codes such as 0, 1 and 2 are common in plain enumerations and would match units by
    // chance.
    const bool useUnits = lower.contains(QLatin1String("unit")) && unitHits == codeCount && unitHits >= 2
        && largest >= 16;
    // The shared table serves only small codes, up to 15, and codeCount <= sharedCount keeps each
    // index i of the loop below inside it.
    const bool useShared = !useUnits
        && (lower.contains(QLatin1String("transfer_function")) || lower.contains(QLatin1String("characteristic"))
            || lower.contains(QLatin1String("valve_chara")))
        && largest <= 15 && largest < sharedCount && codeCount <= sharedCount;

    for (qsizetype i = 0; i < codeCount; ++i) {
        const int code = codes.at(i);
        DdEnumMember member;
        member.value = code;
        if (useUnits && sharedUnits.contains(code)) {
            const DdUnitInfo unit = sharedUnits.value(code);
            member.name = unit.name;
            member.textEn = unit.textEn.isEmpty() ? unit.name : unit.textEn;
            member.textZh = unit.textZh;
        } else if (useShared && i < sharedCount) {
            const DdEnumMember& shared = sharedEnums.at(i);
            member.name = shared.name;
            member.textEn = shared.textEn;
            member.textZh = shared.textZh;
        }
        // The last resort is a generic label: code 5 without a name becomes "value 5", so the
        // English text is never empty.
        if (member.textEn.isEmpty())
            member.textEn = member.name.isEmpty() ? QStringLiteral("value %1").arg(code) : member.name;
        out->append(member);
    }
}

// The size charged to the load budget before members are stored, both for the shared table and for
// the members of one variable.
qint64 enumMemberBytes(const QList<DdEnumMember>& members)
{
    qint64 bytes = DdLoadBudget::listBytes<DdEnumMember>(members.size());
    for (const DdEnumMember& member : members)
        bytes += DdLoadBudget::textBytes({member.name, member.textEn, member.textZh});
    return bytes;
}

}  // namespace dd_internal

// Has to run before loadVariableShapes for the files that rely on these tables, since members and
// units are labelled as a record is read and not again later. The enumeration table is replaced as
// a whole, while units from several files are merged.
void DdCatalog::loadSharedObjectTables(const QString& path)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    const QList<DdEnumMember> enums = scanEnumEntries(data, &m_loadBudget);
    // Only a longer table replaces the present one; at equal length the earlier one stays. The
    // budget is asked last, so a table that is not wanted is not charged as kept.
    if ((sharedEnumMembers.isEmpty() || sharedEnumMembers.size() < enums.size())
        && m_loadBudget.keep(enumMemberBytes(enums), DdLoadBudget::Kind::Values))
        sharedEnumMembers = enums;
    const QHash<int, DdUnitInfo> units = scanUnitEntries(data, &m_loadBudget);
    qint64 unitBytes = DdLoadBudget::hashBytes<int, DdUnitInfo>(units.size());
    for (const DdUnitInfo& unit : units)
        unitBytes += DdLoadBudget::textBytes({unit.name, unit.textEn, unit.textZh});
    // The units of a file are taken all together or not at all.
    if (!m_loadBudget.keep(unitBytes, DdLoadBudget::Kind::Values))
        return;
    // Across files the later entry of a code wins, unlike within one file, where the first does.
    for (auto it = units.cbegin(); it != units.cend(); ++it)
        sharedUnits.insert(it.key(), it.value());
}
