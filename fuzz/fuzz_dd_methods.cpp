// Arbitrary bytes as one compiled DD file through the METHOD reader (inline and external bodies
// with their source pool) and the analysis of every body found: source references, bit fields,
// switch values and state labels, literal texts; the whole input is analysed as one more body
// (long pathological bodies come from the seeds).

#include "dd_fuzz_support.h"

using namespace dd_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CompiledFuzzInput input = compiledFuzzInput(data, size);
    if (input.path.isEmpty())
        return 0;

    DdCatalog catalog;
    loadFuzzTexts(catalog, input,
                  {{"method", "loop_test", 600}, {"method", "zero_trim", 601}, {"method", "pool_method", 602},
                   {"method", "long_method", 603}});
    const QByteArray& bytes = input.bytes;
    const QString& path = input.path;
    DdCatalogTestAccess::loadMethods(catalog, path, kFuzzRevision);
    collectMethodSourcePool(bytes);

    DdMethod whole;
    whole.name = QStringLiteral("loop_test");
    whole.revision = kFuzzRevision;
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
    return 0;
}
