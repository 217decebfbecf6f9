// The DD command import over the large synthetic package (two revisions, each with thousands of
// variables and hundreds of commands, menus and METHODs), and the response decoder, which needs
// the imported layouts of the whole catalog for every response it decodes; the frame monitor and
// the DD workspace decode about three times per received frame.

#include "hart_command.h"

#include "dd_catalog.h"
#include "dd_synthetic_package.h"

#include <benchmark/benchmark.h>

namespace {

const QString kRevision = QStringLiteral("0A/01");

// The distinct command numbers of the first revision's records with reply items, in record
// order, and the number of its first read command.
struct DecodeTargets
{
    QList<int> numbers;
    int readNumber = -1;
};

const DecodeTargets& decodeTargets()
{
    static const DecodeTargets targets = [] {
        DecodeTargets result;
        const QList<DdCommandTemplate> records = ddSyntheticLoadedCatalog().commandTemplates();
        for (const DdCommandTemplate& record : records) {
            if (record.revision != kRevision || record.replyItemIds.isEmpty() || record.commandNumber < 0)
                continue;
            if (!result.numbers.contains(record.commandNumber))
                result.numbers.append(record.commandNumber);
            if (result.readNumber < 0 && record.operation == QLatin1String("read"))
                result.readNumber = record.commandNumber;
        }
        return result;
    }();
    return targets;
}

// A response data field long enough for every reply of the package: code, status, data.
QByteArray response()
{
    QByteArray payload(2, '\0');
    for (int i = 0; i < 128; ++i)
        payload.append(char(0x21 + i % 64));
    return payload;
}

void BM_CommandsFromCatalog(benchmark::State& state)
{
    const DdCatalog& catalog = ddSyntheticLoadedCatalog();
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(catalog);
        benchmark::DoNotOptimize(definitions.constData());
        count = definitions.size();
    }
    state.counters["commands"] = double(count);
    if (count < 1000)
        state.SkipWithError("the synthetic package gave fewer commands than expected");
}
BENCHMARK(BM_CommandsFromCatalog)->Unit(benchmark::kMillisecond);

// One response of a read command (code, status and four values, one of them a packed bit field).
void BM_DecodeOneResponse(benchmark::State& state)
{
    const DdCatalog& catalog = ddSyntheticLoadedCatalog();
    const QByteArray payload = response();
    const int number = decodeTargets().readNumber;
    qsizetype values = 0;
    for (auto _ : state) {
        const QList<HartDecodedVariable> decoded = decodeHartResponseVariables(catalog, number, payload, kRevision);
        benchmark::DoNotOptimize(decoded.constData());
        values = decoded.size();
    }
    if (values != 4)
        state.SkipWithError("the read response did not decode into four values");
}
BENCHMARK(BM_DecodeOneResponse)->Unit(benchmark::kMicrosecond);

// 1000 responses of the first revision's command numbers in turn, reads and writes.
void BM_Decode1000Responses(benchmark::State& state)
{
    const DdCatalog& catalog = ddSyntheticLoadedCatalog();
    const QByteArray payload = response();
    const QList<int>& numbers = decodeTargets().numbers;
    if (numbers.isEmpty()) {
        state.SkipWithError("the synthetic package has no command records with replies");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const QList<HartDecodedVariable> decoded =
                decodeHartResponseVariables(catalog, numbers.at(i % numbers.size()), payload, kRevision);
            benchmark::DoNotOptimize(decoded.constData());
        }
    }
    state.counters["numbers"] = double(numbers.size());
}
BENCHMARK(BM_Decode1000Responses)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
