#pragma once

// The body of main() for benchmarks of windows: a QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM names another), `prepare` on it when given, then the registered benchmarks.
//
//     int main(int argc, char** argv) { return runGuiBenchmarks(argc, argv); }

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>

inline int runGuiBenchmarks(int argc, char** argv, const std::function<void(QApplication&)>& prepare = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (prepare)
        prepare(application);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
