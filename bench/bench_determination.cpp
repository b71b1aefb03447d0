// One whole determination (read, normalise, detect, resolve, estimate, explain) of a 10 KB
// contract and of a 1 MB contract, with the shipped rules loaded once beforehand.
//   orvanta_bench --benchmark_filter=Determination --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// With ORVANTA_BENCH_CORPUS_DIR set, the generated texts are written there and kept, so other
// tools (scripts/bench-determination.sh times grep on them) can read the very same files.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/term_matcher.hpp"
#include "app/pipeline/engine.hpp"
#include "app/rules/rule_loader.hpp"
#include "bench_corpus.hpp"

namespace {

namespace fs = std::filesystem;

// The corpus files, written once into a temporary directory that goes away at exit, or into
// ORVANTA_BENCH_CORPUS_DIR, where they stay.
class Corpus {
public:
    Corpus() {
        if (const char* dir = std::getenv("ORVANTA_BENCH_CORPUS_DIR"); dir && *dir) {
            dir_ = dir;
            keep_ = true;
        } else {
            std::random_device rd;
            dir_ = fs::temp_directory_path() / ("orvanta-bench-determination-" + std::to_string(rd()));
        }
        fs::create_directories(dir_);
    }
    ~Corpus() {
        std::error_code ec;
        if (!keep_) fs::remove_all(dir_, ec);
    }
    Corpus(const Corpus&) = delete;
    Corpus& operator=(const Corpus&) = delete;

    fs::path file(std::size_t bytes) {
        const fs::path p = dir_ / ("contract-" + std::to_string(bytes) + ".txt");
        const std::string text = orvanta::bench::contract_text(bytes);
        std::ofstream(p, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        return p;
    }

private:
    fs::path dir_;
    bool keep_ = false;
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

const orvanta::RuleSet& shipped_rules() {
    static const orvanta::RuleSet rules = orvanta::load_rules(fs::path(ORVANTA_SOURCE_DIR) / "rules");
    return rules;
}

void BM_Determination(benchmark::State& state) {
    const fs::path path = corpus().file(static_cast<std::size_t>(state.range(0)));
    const orvanta::RuleSet& rules = shipped_rules();
    // One untimed run first, so that whatever is built once per rule set is not counted.
    benchmark::DoNotOptimize(orvanta::run_determination(path, rules));
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::run_determination(path, rules));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

// Every plain search term of the rule set, gathered as scripts/rule-terms.sh gathers them.
bool is_term_key(std::string_view key) {
    for (std::string_view k :
         {"patterns", "keywords", "term", "keyword", "change_verbs", "unknown_triggers", "terms"}) {
        if (key == k) return true;
    }
    return key.ends_with("_terms") || key.ends_with("_keywords");
}

void gather_terms(const orvanta::RuleValue& v, bool under_term_key, std::vector<std::string>& out) {
    if (v.is_map()) {
        for (const auto& [k, child] : v.as_map()) gather_terms(child, is_term_key(k), out);
    } else if (v.is_list()) {
        for (const auto& item : v.as_list()) {
            if (under_term_key && !item.is_map() && !item.is_list() && !item.is_null()) {
                out.push_back(item.to_plain());
            } else {
                gather_terms(item, false, out);
            }
        }
    } else if (under_term_key && !v.is_null()) {
        out.push_back(v.to_plain());
    }
}

// One pass of a matcher over every rule term on the same text, the work `grep -F -f` does.
void BM_AllRuleTermsScan(benchmark::State& state) {
    const fs::path path = corpus().file(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> terms;
    for (const std::string& key : shipped_rules().keys()) gather_terms(shipped_rules()[key], false, terms);
    const orvanta::TermMatcher matcher(terms);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) benchmark::DoNotOptimize(matcher.scan(text));
    state.counters["terms"] = static_cast<double>(matcher.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

constexpr std::int64_t KB10 = 10 * 1024;
constexpr std::int64_t MB1 = 1024 * 1024;

BENCHMARK(BM_Determination)->Arg(KB10)->Arg(MB1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllRuleTermsScan)->Arg(MB1)->Unit(benchmark::kMillisecond);

}  // namespace
