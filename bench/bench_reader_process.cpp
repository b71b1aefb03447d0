// One small file of each kind read through read_any in this process and in the reader process.
// Wall-clock time: the reader process's CPU time is not counted as this process's.
//   orvanta_bench --benchmark_filter=ReadFile --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string_view>

#include "app/pipeline/engine.hpp"

namespace {

void BM_ReadFile(benchmark::State& state, std::string_view file, bool in_process) {
    const std::filesystem::path path = std::filesystem::path(ORVANTA_SOURCE_DIR) / file;
    orvanta::ReadOptions options;
    options.in_process = in_process;
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::read_any(path, options));
}

#define ORVANTA_READ_FILE(name, file)                                                                            \
    BENCHMARK_CAPTURE(BM_ReadFile, name##_in_process, file, true)->UseRealTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(BM_ReadFile, name##_reader_process, file, false)->UseRealTime()->Unit(benchmark::kMillisecond)

ORVANTA_READ_FILE(docx, "tests/fixtures/ordering.docx");
ORVANTA_READ_FILE(xlsx, "samples/order_form.xlsx");
ORVANTA_READ_FILE(pdf, "samples/contract.pdf");

}  // namespace
