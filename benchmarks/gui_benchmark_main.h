#pragma once

// The body of main() for benchmarks of windows: a QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM names another), `prepare` on it when given, then the registered benchmarks.
//
//     int main(int argc, char** argv) { return runGuiBenchmarks(argc, argv); }

#include "benchmark_main.h"

#include <QApplication>

#include <functional>

// The offscreen platform unless QT_QPA_PLATFORM names another; before the QApplication.
inline void preferOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline int runGuiBenchmarks(int argc, char** argv, const std::function<void(QApplication&)>& prepare = {})
{
    preferOffscreenPlatform();
    QApplication application(argc, argv);
    if (prepare)
        prepare(application);
    return runRegisteredBenchmarks(argc, argv);
}
