// Arbitrary bytes as one compiled DD file through what every other reader stands on: the byte
// primitives, the header, the object table with its embedded symbols, dictionary texts, label
// blocks and ordinals, the shared enumeration and unit tables and the variable shapes.

#include "dd_fuzz_support.h"

using namespace dd_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CompiledFuzzInput input = compiledFuzzInput(data, size);
    if (input.path.isEmpty())
        return 0;
    const QByteArray& bytes = input.bytes;
    const QString& path = input.path;

    for (int offset = -1; offset <= qMin(bytes.size(), 64); ++offset) {
        int value = 0;
        int length = 0;
        readBase128Value(bytes, offset, &value, &length);
        be32(bytes, offset);
    }
    hexBytes(bytes, 64);
    parseDictionaryStrings(bytes);
    const QMap<QString, QString> pipe = parseLocalizedPipeText(QString::fromUtf8(bytes));
    for (auto it = pipe.cbegin(); it != pipe.cend(); ++it)
        isGridCellDictionaryText(it.value());
    revisionKeyFromCompiledHeader(path);
    DdCatalog catalog;
    DdCatalogTestAccess::loadBinaryHeader(catalog, path);
    DdCatalogTestAccess::loadDictionaryFile(catalog, path, kFuzzRevision, nullptr);
    addFuzzSymbols(catalog, input,
                   {{"variable", "pressure_value", 16385}, {"variable", "pv_unit_code", 16386},
                    {"variable", "valve_characteristic", 16387}});
    hasMultipleRevisionScopes(catalog.symbols());
    DdCatalogTestAccess::loadSharedObjectTables(catalog, path);
    DdCatalogTestAccess::loadVariableShapes(catalog, path, kFuzzRevision);
    DdCatalogTestAccess::loadLabelStrings(catalog, path, kFuzzRevision);
    DdCatalogTestAccess::loadVariableDictionaryLabels(catalog, path, kFuzzRevision);

    // Enumeration values of the whole input as one record, with the tables just read.
    for (const char* name : {"pv_unit_code", "valve_characteristic", "alarm"}) {
        QList<DdEnumMember> members;
        extractEnumMembers(bytes, DdCatalogTestAccess::sharedEnumMembers(catalog), DdCatalogTestAccess::sharedUnits(catalog),
                           catalog.dictionaryStrings(), QStringLiteral("0A01.fm8"), QString::fromLatin1(name), &members);
    }
    dictionaryTextAtOrdinalForSource(catalog.dictionaryStrings(), QStringLiteral("en"), 0, QStringLiteral("0A01.fm8"));
    dictionaryTextAtOrdinal(catalog.dictionaryStrings(), QStringLiteral("en"), 0);
    return 0;
}
