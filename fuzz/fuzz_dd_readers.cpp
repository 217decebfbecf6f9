// Arbitrary bytes through the readers of compiled DD files and of the DD text tables: the byte
// primitives, the header, the embedded symbols, dictionary texts, label blocks and ordinals, the
// shared enumeration and unit tables, the variable shapes, and the symbol, implementation and
// shape tables (the same bytes read as text); display objects, collections and members.

#include "dd_catalog.h"
#include "dd_catalog_internal.h"
#include "dd_catalog_test_access.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace dd_internal;

namespace {

QString inputPath()
{
    static QTemporaryDir* directory = new QTemporaryDir();  // lives as long as the process
    return directory->filePath(QStringLiteral("0A01.fm8"));
}

bool writeInput(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

DdSymbol symbol(const QString& kind, const QString& name, uint id, const QString& revision)
{
    DdSymbol s;
    s.kind = kind;
    s.name = name;
    s.id = id;
    s.revision = revision;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString revision = QStringLiteral("0A/01");

    // Pure functions over the bytes.
    for (int offset = -1; offset <= qMin(bytes.size(), 64); ++offset) {
        int value = 0;
        int length = 0;
        readBase128Value(bytes, offset, &value, &length);
        be32(bytes, offset);
    }
    hexBytes(bytes, 64);
    parseDictionaryStrings(bytes);
    const QMap<QString, QString> pipe = parseLocalizedPipeText(QString::fromUtf8(bytes));
    const QList<DdSymbol> embedded = embeddedSymbolsFromCompiledBytes(bytes, QStringLiteral("0A01.fm8"), revision);
    hasMultipleRevisionScopes(embedded);

    // The file readers.
    const QString path = inputPath();
    if (!writeInput(path, bytes))
        return 0;
    DdCatalog catalog;
    DdCatalogTestAccess::loadBinaryHeader(catalog, path);
    DdCatalogTestAccess::loadDictionaryFile(catalog, path, revision, nullptr);
    DdCatalogTestAccess::loadSymbolFile(catalog, path, revision, nullptr);
    DdCatalogTestAccess::loadImplementationFile(catalog, path, revision, nullptr);
    DdCatalogTestAccess::loadShapes(catalog, path, nullptr);
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    symbols.append(embedded);
    // Names the seeds use, so the pattern readers have something to look for even when the
    // object table is damaged.
    symbols.append(symbol("variable", "pressure_value", 16385, revision));
    symbols.append(symbol("variable", "pv_unit_code", 16386, revision));
    symbols.append(symbol("variable", "valve_characteristic", 16387, revision));
    symbols.append(symbol("command", "read_pv", 42, revision));
    DdCatalogTestAccess::loadSharedObjectTables(catalog, path);
    DdCatalogTestAccess::loadVariableShapes(catalog, path, revision);
    DdCatalogTestAccess::loadLabelStrings(catalog, path, revision);
    DdCatalogTestAccess::loadVariableDictionaryLabels(catalog, path, revision);

    // Enumeration values of the whole input as one record, with the tables just read.
    for (const char* name : {"pv_unit_code", "valve_characteristic", "alarm"}) {
        QList<DdEnumMember> members;
        extractEnumMembers(bytes, DdCatalogTestAccess::sharedEnumMembers(catalog), DdCatalogTestAccess::sharedUnits(catalog),
                           catalog.dictionaryStrings(), QStringLiteral("0A01.fm8"), QString::fromLatin1(name), &members);
    }
    dictionaryTextAtOrdinalForSource(catalog.dictionaryStrings(), QStringLiteral("en"), 0, QStringLiteral("0A01.fm8"));
    dictionaryTextAtOrdinal(catalog.dictionaryStrings(), QStringLiteral("en"), 0);
    for (auto it = pipe.cbegin(); it != pipe.cend(); ++it)
        isGridCellDictionaryText(it.value());

    // Display objects, collections, edit displays and members, with the names the display-object
    // seed uses; then the attribute and reference scans over the whole input as one record.
    symbols.append(symbol("axis", "pressure_axis", 16500, revision));
    symbols.append(symbol("source", "pressure_source", 16501, revision));
    symbols.append(symbol("chart", "pressure_chart", 16502, revision));
    symbols.append(symbol("unit", "pressure_unit_rel", 16503, revision));
    symbols.append(symbol("grid", "status_grid", 16504, revision));
    symbols.append(symbol("image", "mode_image", 16505, revision));
    symbols.append(symbol("collection", "_pv_list", 16600, revision));
    symbols.append(symbol("edit-display", "pv_rerange_display", 16700, revision));
    symbols.append(symbol("member", "pv_member", 16800, revision));
    DdCatalogTestAccess::loadUiObjects(catalog, path, revision);
    DdCatalogTestAccess::buildCollectionIndex(catalog);
    DdCatalogTestAccess::buildMemberIndex(catalog);
    QHash<uint, DdSymbol> symbolsById;
    for (const DdSymbol& s : std::as_const(symbols)) {
        if (!symbolsById.contains(s.id))
            symbolsById.insert(s.id, s);
    }
    for (const char* kind : {"unit", "chart", "axis", "source", "grid", "image"}) {
        int end = 0;
        QList<DdUiAttribute> attributes;
        const QList<UiAttributeRange> ranges = parseUiAttributeRanges(bytes, QString::fromLatin1(kind), &attributes, &end);
        extractTypedUiRefs(bytes.left(end), symbolsById, QString::fromLatin1(kind), ranges);
    }
    return 0;
}
