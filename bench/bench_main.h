#pragma once
// The common end of a benchmark program: run what the command line selects, then print the
// process's peak resident memory on the error stream.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

namespace velmora::bench {

inline int runAndReportPeak(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak resident memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}

} // namespace velmora::bench
