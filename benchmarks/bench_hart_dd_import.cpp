// The DD command import over a large catalog, and the response decoder, which needs the imported
// layouts of the catalog for every response it decodes (the frame monitor and the DD workspace
// decode about three times per received frame).

#include "hart_command.h"

#include "dd_test_catalog.h"

#include <benchmark/benchmark.h>

namespace {

// Two revisions, each with 3000 variables, 500 commands of six reply items and 200 METHODs.
DdCatalog buildLargeCatalog()
{
    DdTestCatalogContent content;
    for (const QString& revision : {QStringLiteral("01/01"), QStringLiteral("02/01")}) {
        for (uint i = 0; i < 3000; ++i) {
            const char* types[] = {"FLOAT", "UNSIGNED", "ENUMERATED", "PACKED_ASCII", "INTEGER", "BIT_ENUMERATED"};
            const int sizes[] = {4, 2, 1, 6, 2, 1};
            DdObject object = ddTestVariable(revision, 16384 + i, QStringLiteral("variable_%1").arg(i),
                                             QString::fromLatin1(types[i % 6]), sizes[i % 6]);
            object.labelEn = QStringLiteral("Variable %1").arg(i);
            if (i % 6 == 2)
                object.enumMembers = {{0, "a", "Linear", ""}, {1, "b", "Quick opening", "快开"}};
            content.objects.append(object);
        }
        for (int c = 0; c < 500; ++c) {
            const uint id = 30000 + uint(c);
            const int number = 128 + c;
            const QString operation = c % 3 == 0 ? QStringLiteral("write") : c % 3 == 1 ? QStringLiteral("read")
                                                                                       : QStringLiteral("action");
            content.objects.append(ddTestCommand(revision, id, QStringLiteral("vendor_cmd_%1").arg(c), operation, number));
            QList<uint> items;
            for (int k = 0; k < 6; ++k)
                items.append(16384 + uint((c * 6 + k) % 3000));
            content.commandTemplates.append(ddTestCommandRecord(revision, id, number,
                                                                operation == QLatin1String("read") ? QList<uint>{} : items,
                                                                QList<uint>{150, 151} + items));
        }
        for (int m = 0; m < 200; ++m)
            content.methods.append(ddTestMethod(revision, QStringLiteral("method_%1").arg(m), {128 + m, 129 + m, 300 + m}));
    }
    return ddTestCatalog(content);
}

const DdCatalog& largeCatalog()
{
    static const DdCatalog catalog = buildLargeCatalog();
    return catalog;
}

// A response of the read command 129 in revision 01/01: code, status, then its items.
QByteArray largeResponse()
{
    return QByteArray(2, '\0') + QByteArray(64, '\x41');
}

void BM_CommandsFromCatalog(benchmark::State& state)
{
    const DdCatalog& catalog = largeCatalog();
    for (auto _ : state) {
        const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(catalog);
        benchmark::DoNotOptimize(definitions.constData());
        if (definitions.size() != 1000) {
            state.SkipWithError("the large catalog gave another number of commands");
            break;
        }
    }
}
BENCHMARK(BM_CommandsFromCatalog)->Unit(benchmark::kMillisecond);

void BM_DecodeOneResponse(benchmark::State& state)
{
    const DdCatalog& catalog = largeCatalog();
    const QByteArray payload = largeResponse();
    for (auto _ : state) {
        const QList<HartDecodedVariable> values =
            decodeHartResponseVariables(catalog, 129, payload, QStringLiteral("01/01"));
        benchmark::DoNotOptimize(values.constData());
        if (values.size() != 6) {
            state.SkipWithError("the response did not decode into six values");
            break;
        }
    }
}
BENCHMARK(BM_DecodeOneResponse)->Unit(benchmark::kMicrosecond);

void BM_Decode1000Responses(benchmark::State& state)
{
    const DdCatalog& catalog = largeCatalog();
    const QByteArray payload = largeResponse();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const QList<HartDecodedVariable> values =
                decodeHartResponseVariables(catalog, 129 + 3 * (i % 100), payload, QStringLiteral("01/01"));
            benchmark::DoNotOptimize(values.constData());
        }
    }
}
BENCHMARK(BM_Decode1000Responses)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
