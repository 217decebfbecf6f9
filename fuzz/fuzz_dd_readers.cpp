// Arbitrary bytes through the readers of compiled DD files and of the DD text tables: the byte
// primitives, the header, the embedded symbols, dictionary texts, label blocks and ordinals, the
// shared enumeration and unit tables, the variable shapes, the symbol, implementation and shape
// tables (the same bytes read as text), command templates, menus, edit displays and blocks;
// display objects, collections and members.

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

// METHOD records of the file with their source pool, and the analysis of every METHOD body
// found; the whole input is analysed as one more body (long pathological bodies come from the
// seeds).
void fuzzMethods(DdCatalog& catalog, const QString& path, const QByteArray& bytes, const QString& revision)
{
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    symbols.append(symbol("method", "loop_test", 600, revision));
    symbols.append(symbol("method", "zero_trim", 601, revision));
    symbols.append(symbol("method", "pool_method", 602, revision));
    symbols.append(symbol("method", "long_method", 603, revision));
    DdCatalogTestAccess::loadMethods(catalog, path, revision);
    collectMethodSourcePool(bytes);

    DdMethod whole;
    whole.name = QStringLiteral("loop_test");
    whole.revision = revision;
    whole.fileName = QStringLiteral("0A01.fm8");
    whole.menuNames = {QStringLiteral("root_menu"), QStringLiteral("loop_menu")};
    whole.body = QString::fromLatin1(bytes);
    QList<DdMethod> methods = catalog.methods();
    methods.append(whole);
    const QList<DdDictionaryString> dictionary = catalog.dictionaryStrings();
    for (const DdMethod& method : std::as_const(methods)) {
        QList<int> commands;
        QList<DdMethod::TransactionCall> transactions;
        QList<uint> variables;
        QList<uint> aborts;
        extractMethodSourceReferences(method.body, &commands, &transactions, &variables, &aborts);
        const QList<DdMethodBitField> fields = extractMethodBitFields(method, dictionary);
        methodLiteralOrdinalOffset(method, dictionary, fields);
        // The single-name helpers build an expression for the name and scan the whole body:
        // the first field is enough.
        if (!fields.isEmpty()) {
            const DdMethodBitField& field = fields.first();
            methodSwitchValues(method.body, field.name, field.mask, field.shift);
            methodSwitchStateLabels(method, dictionary, 0, field);
        }
        methodDictionaryText(method, dictionary, 0);
    }
    methodStateLabel(whole.body);
    inlineMethodLiteralText(whole.body);
    bool ok = false;
    parseMethodInteger(whole.body.left(32), &ok);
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

    // Command templates, menus, edit displays and blocks, with the names of the command and menu
    // seed and the item lists of the whole input.
    symbols.append(symbol("command", "x_cmd", 3001, revision));
    symbols.append(symbol("command", "read_x", 3002, revision));
    symbols.append(symbol("command", "write_range", 3003, revision));
    symbols.append(symbol("menu", "root_menu", 400, revision));
    symbols.append(symbol("menu", "sub_menu", 401, revision));
    symbols.append(symbol("edit-display", "pv_display", 405, revision));
    symbols.append(symbol("collection", "pv_list", 403, revision));
    symbols.append(symbol("method", "zero_trim", 102, revision));
    symbols.append(symbol("block", "blk", 600, revision));
    symbols.append(symbol("block", "blk_unscoped", 601, QString()));
    DdCatalogTestAccess::loadCommandTemplates(catalog, path, revision);
    DdCatalogTestAccess::loadCommandTemplates(catalog, path, revision);  // delegates across records
    DdCatalogTestAccess::finalizeCommandTemplates(catalog);
    DdCatalogTestAccess::loadMenus(catalog, path, revision);
    DdCatalogTestAccess::loadEditDisplays(catalog, path, revision);
    DdCatalogTestAccess::loadBlocks(catalog, path, revision);
    DdCatalogTestAccess::loadMenus(catalog, path, QStringLiteral("0a/1"));  // merged with the first
    DdCatalogTestAccess::loadEditDisplays(catalog, path, QString());
    DdCatalogTestAccess::loadBlocks(catalog, path, QString());
    for (int from : {-1, 0, 1, int(bytes.size() / 2)}) {
        QList<QList<quint64>> masks;
        extractCeReferenceBlocks(bytes, from, &masks);
    }
    operationFromName(QString::fromLatin1(bytes.left(64)));
    DdCatalogTestAccess::buildMenuIndex(catalog);
    catalog.gridCellsForMenu(QStringLiteral("root_menu"));
    catalog.gridCellsForMenu(QStringLiteral("sub_menu"), revision);
    parseDdGridRef(QString::fromUtf8(bytes.left(16)), nullptr, nullptr);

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

    fuzzMethods(catalog, path, bytes, revision);
    return 0;
}
