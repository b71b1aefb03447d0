// The one entry point of orvanta_bench; each bench/*.cpp only registers its benchmarks.

#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
