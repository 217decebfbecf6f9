// Arbitrary bytes as one compiled DD file through the command template reader: records found by
// the names of the command seed and of the file's own object table, their item lists, masks and
// delegates; then the reference blocks and operation words over the whole input.

#include "dd_fuzz_support.h"

using namespace dd_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CompiledFuzzInput input = compiledFuzzInput(data, size);
    if (input.path.isEmpty())
        return 0;
    const QByteArray& bytes = input.bytes;
    const QString& path = input.path;

    DdCatalog catalog;
    addFuzzSymbols(catalog, input,
                   {{"variable", "pressure_value", 16385}, {"variable", "pv_unit_code", 16386},
                    {"command", "read_pv", 42}, {"command", "x_cmd", 3001}, {"command", "read_x", 3002},
                    {"command", "write_range", 3003}});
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
