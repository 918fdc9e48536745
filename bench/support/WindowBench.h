#pragma once
// What the benchmarks of the program's windows share: the run of a folder's
// benchmarks in process under the offscreen platform, and the time since a
// start.
#include "engine/EngineClasses.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace bench {

// Runs the benchmarks named on the command line with the engine's classes
// registered and one application object, under the offscreen platform
// unless QT_QPA_PLATFORM names another; then calls atEnd, if any, while the
// application is still there.
inline int RunWindowBenchmarks(int argc, char** argv, void (*atEnd)() = nullptr)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    mzrImage::RegisterEngineClasses();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atEnd)
        atEnd();
    return 0;
}

inline double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace bench
