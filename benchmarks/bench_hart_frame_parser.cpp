// Throughput of the HART stream parser on hostile input, fed in chunks of 1 to 64 bytes
// (fixed seed), the way a serial port hands over bytes:
//  - random bytes;
//  - near-frames: FF FF 82, a long address, a command and a byte count that disagrees with
//    the data that follows, and a wrong check byte, so that almost every frame start is
//    incomplete and sends the parser looking for a resynchronisation point;
//  - long preamble runs ending in a refused delimiter, and long preamble runs in front of
//    frames that never complete (the window limit), also in chunks of up to 8192 bytes.
// Each input is measured at several sizes; the reported complexity must stay O(N).
// The step-by-step model from the test support runs on the same inputs for comparison.
#include "hart_frame.h"
#include "hart_frame_reference_parser.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <random>

namespace {

enum class Input { Random, NearFrames, RefusedRuns, LongUnfinished };

QByteArray makeInput(Input kind, qsizetype size)
{
    std::mt19937 random(20240613u + static_cast<unsigned>(kind));
    const auto byte = [&random]() { return static_cast<char>(random() & 0xFF); };
    QByteArray bytes;
    bytes.reserve(size + 8192);
    while (bytes.size() < size) {
        switch (kind) {
        case Input::Random:
            bytes.append(byte());
            break;
        case Input::NearFrames: {
            bytes.append("\xFF\xFF\x82", 3);
            for (int i = 0; i < 5; ++i) {
                bytes.append(byte());  // address
            }
            bytes.append(byte());      // command
            const int declared = static_cast<int>(random() % 256);
            bytes.append(static_cast<char>(declared));
            const int actual = static_cast<int>(random() % 48);
            for (int i = 0; i < actual; ++i) {
                bytes.append(byte());
            }
            bytes.append(byte());      // check byte, almost always wrong
            break;
        }
        case Input::RefusedRuns:
            bytes.append(QByteArray(static_cast<qsizetype>(3000 + random() % 1000), '\xFF'));
            bytes.append('\x03');
            break;
        case Input::LongUnfinished:
            bytes.append(QByteArray(static_cast<qsizetype>(3000 + random() % 1000), '\xFF'));
            bytes.append("\x82\x11\x22\x33\x44\x55\x01\xFF", 8);
            for (int i = 0; i < 200; ++i) {
                bytes.append(static_cast<char>(random() % 0xFF));  // never 0xFF
            }
            break;
        }
    }
    bytes.truncate(size);
    return bytes;
}

QList<QByteArray> chunked(const QByteArray& input, int maxChunk)
{
    std::mt19937 random(77u);
    QList<QByteArray> chunks;
    qsizetype pos = 0;
    while (pos < input.size()) {
        const qsizetype length = 1 + static_cast<qsizetype>(random() % static_cast<unsigned>(maxChunk));
        chunks.append(input.mid(pos, length));
        pos += length;
    }
    return chunks;
}

template <typename Parser>
void runParser(benchmark::State& state, Input kind, int maxChunk = 64)
{
    const QByteArray input = makeInput(kind, state.range(0));
    const QList<QByteArray> chunks = chunked(input, maxChunk);
    qint64 frames = 0;
    for (auto _ : state) {
        Parser parser;
        for (const QByteArray& chunk : chunks) {
            frames += parser.append(chunk).size();
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.size());
    state.SetComplexityN(state.range(0));
}

void BM_Parser_RandomBytes(benchmark::State& state) { runParser<HartFrameParser>(state, Input::Random); }
void BM_Parser_NearFrames(benchmark::State& state) { runParser<HartFrameParser>(state, Input::NearFrames); }
void BM_Parser_LongUnfinishedFrames(benchmark::State& state)
{
    runParser<HartFrameParser>(state, Input::LongUnfinished);
}
// Large chunks bring whole preamble runs in one call (a buffer of nothing but preambles is
// cut to 32 bytes at the end of every call, so small chunks never build a long run).
void BM_Parser_RefusedPreambleRuns_BigChunks(benchmark::State& state)
{
    runParser<HartFrameParser>(state, Input::RefusedRuns, 8192);
}
void BM_Parser_LongUnfinishedFrames_BigChunks(benchmark::State& state)
{
    runParser<HartFrameParser>(state, Input::LongUnfinished, 8192);
}
void BM_Model_NearFrames(benchmark::State& state) { runParser<HartFrameReferenceParser>(state, Input::NearFrames); }
void BM_Model_LongUnfinishedFrames(benchmark::State& state)
{
    runParser<HartFrameReferenceParser>(state, Input::LongUnfinished);
}

constexpr int64_t oneMiB = 1 << 20;

} // namespace

BENCHMARK(BM_Parser_RandomBytes)->RangeMultiplier(4)->Range(oneMiB / 4, oneMiB * 4)->Complexity(benchmark::oN);
BENCHMARK(BM_Parser_NearFrames)->RangeMultiplier(4)->Range(oneMiB / 4, oneMiB * 4)->Complexity(benchmark::oN);
BENCHMARK(BM_Parser_LongUnfinishedFrames)->RangeMultiplier(4)->Range(oneMiB / 4, oneMiB * 4)->Complexity(benchmark::oN);
BENCHMARK(BM_Parser_RefusedPreambleRuns_BigChunks)
    ->RangeMultiplier(4)
    ->Range(oneMiB / 4, oneMiB * 4)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_Parser_LongUnfinishedFrames_BigChunks)
    ->RangeMultiplier(4)
    ->Range(oneMiB / 4, oneMiB * 4)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_Model_NearFrames)->Arg(oneMiB);
BENCHMARK(BM_Model_LongUnfinishedFrames)->Arg(oneMiB);

BENCHMARK_MAIN();
