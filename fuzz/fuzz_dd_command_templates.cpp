// Arbitrary bytes as one compiled DD file through the command template reader: records found by
// the names of the command seed and of the file's own object table, their item lists, masks and
// delegates; then the reference blocks and operation words over the whole input.

#include "dd_catalog_internal.h"
#include "dd_catalog_test_access.h"
#include "dd_fuzz_support.h"

#include <cstddef>
#include <cstdint>

using namespace dd_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxFuzzInputBytes)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString path = writeFuzzInput(QStringLiteral("0A01.fm8"), bytes);
    if (path.isEmpty())
        return 0;

    DdCatalog catalog;
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    symbols.append(embeddedSymbolsFromCompiledBytes(bytes, QStringLiteral("0A01.fm8"), kFuzzRevision));
    symbols.append(fuzzSymbol("variable", "pressure_value", 16385));
    symbols.append(fuzzSymbol("variable", "pv_unit_code", 16386));
    symbols.append(fuzzSymbol("command", "read_pv", 42));
    symbols.append(fuzzSymbol("command", "x_cmd", 3001));
    symbols.append(fuzzSymbol("command", "read_x", 3002));
    symbols.append(fuzzSymbol("command", "write_range", 3003));
    DdCatalogTestAccess::loadVariableShapes(catalog, path, kFuzzRevision);
    DdCatalogTestAccess::loadCommandTemplates(catalog, path, kFuzzRevision);
    DdCatalogTestAccess::loadCommandTemplates(catalog, path, kFuzzRevision);  // delegates across records
    DdCatalogTestAccess::finalizeCommandTemplates(catalog);

    for (int from : {-1, 0, 1, int(bytes.size() / 2)}) {
        QList<QList<quint64>> masks;
        extractCeReferenceBlocks(bytes, from, &masks);
    }
    operationFromName(QString::fromLatin1(bytes.left(64)));
    for (const DdCommandTemplate& command : catalog.commandTemplates())
        operationFromCode(command.operationCode);
    return 0;
}
