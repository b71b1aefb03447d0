// Loading the shipped rules: parsing the YAML (no cache), reading the cached trees, and the
// validation --validate-rules adds.
//   orvanta_bench --benchmark_filter=LoadRules --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/rules/rule_loader.hpp"
#include "app/rules/rule_schema_validator.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& rules_dir() {
    // Built once per process from the source tree path fixed at build time.
    static const fs::path dir = fs::path(ORVANTA_SOURCE_DIR) / "rules";
    return dir;
}

void BM_LoadRulesFromYaml(benchmark::State& state) {
    // An empty cache path loads without a cache, so each iteration parses the YAML.
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::load_rules(rules_dir(), fs::path()));
}
BENCHMARK(BM_LoadRulesFromYaml)->Unit(benchmark::kMillisecond);

void BM_LoadRulesFromCache(benchmark::State& state) {
    std::random_device rd;
    // A fresh cache folder per run, so the timed loads never read an entry left by an earlier run;
    // it is removed afterwards.
    const fs::path cache = fs::temp_directory_path() / ("orvanta-bench-cache-" + std::to_string(rd()));
    (void)orvanta::load_rules(rules_dir(), cache);  // writes the entry
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::load_rules(rules_dir(), cache));
    std::error_code ec;
    fs::remove_all(cache, ec);
}
BENCHMARK(BM_LoadRulesFromCache)->Unit(benchmark::kMillisecond);

void BM_LoadRulesValidate(benchmark::State& state) {
    // Loaded once outside the loop, so only validate is timed.
    const orvanta::RuleSet rules = orvanta::load_rules(rules_dir(), fs::path());
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::validate(rules));
}
BENCHMARK(BM_LoadRulesValidate)->Unit(benchmark::kMillisecond);

}  // namespace
