// Related sets determined as one multi-document run with one worker and with two: the per-file
// determinations are the part that runs in parallel. One set is every text sample; the other
// repeats the PDF and the workbook sample, each read in its own reader process.
//   orvanta_bench --benchmark_filter=MultiDocument --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/multi/multi_document_engine.hpp"
#include "app/rules/rule_loader.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> text_samples() {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(fs::path(ORVANTA_SOURCE_DIR) / "samples")) {
        if (entry.path().extension() == ".txt") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<fs::path> reader_samples() {
    const fs::path dir = fs::path(ORVANTA_SOURCE_DIR) / "samples";
    std::vector<fs::path> paths;
    for (int i = 0; i < 4; ++i) paths.insert(paths.end(), {dir / "contract.pdf", dir / "order_form.xlsx"});
    return paths;
}

void run_set(benchmark::State& state, const std::vector<fs::path>& paths) {
    static const orvanta::RuleSet rules = orvanta::load_rules(fs::path(ORVANTA_SOURCE_DIR) / "rules");
    orvanta::MultiRunOptions options;
    options.workers = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvanta::run_multi_determination(paths, rules, "未定", options));
    }
    state.counters["files"] = static_cast<double>(paths.size());
}

void BM_MultiDocumentTextSet(benchmark::State& state) {
    run_set(state, text_samples());
}
BENCHMARK(BM_MultiDocumentTextSet)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MultiDocumentReaderSet(benchmark::State& state) {
    run_set(state, reader_samples());
}
BENCHMARK(BM_MultiDocumentReaderSet)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
