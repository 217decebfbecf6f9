#pragma once

// The body of main() for the benchmarks: the registered benchmarks run with the command line's
// flags (Google Benchmark's own main, for executables that set something up around it).

#include <benchmark/benchmark.h>

inline int runRegisteredBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
