// The cross-document key step of one determination (keys, master limits, change of amount) on the
// normalised text of a 10 KB and of a 1 MB contract.
//   orvanta_bench --benchmark_filter=CrossDocKeys --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/analysis/cross_doc_keys.hpp"
#include "app/analysis/normalizer.hpp"

namespace {

// Clauses of a master contract and its amendments, with what the keys look for: labels, company
// names, dates in both calendars, limits and changes of amount. {n} is the article number.
constexpr std::array<std::string_view, 8> CLAUSES{
    "第{n}条（当事者）\n株式会社みなと商事（以下「甲」という。）と北斗精機株式会社（以下「乙」という。）は、"
    "次のとおり合意する。\n",
    "件名：令和６年度 基幹システム保守業務\n注文番号：PO-2024-0412\n",
    "第{n}条（契約期間）\n本契約の有効期間は、令和６年４月１日から2025年3月31日までとする。\n",
    "第{n}条（取引限度）\n年間上限額　１，０００万円とし、最低保証取引額は１００万円とする。\n",
    "第{n}条（委託料の変更）\n委託料を月額５０万円から月額５５万円に変更する。（消費税額：５５，０００円）\n",
    "第{n}"
    "条（個別契約）\n個別契約は、本基本契約に基づき、見積書記載のとおり発注する。（株）東和運輸を再委託先とする。\n",
    "第{n}条（秘密保持）\n甲及び乙は、本契約に関して知り得た相手方の技術上又は営業上の情報を、"
    "相手方の書面による承諾なく第三者に開示してはならない。\n",
    "\n",
};

std::string normalized_contract(std::size_t bytes) {
    std::string raw;
    std::size_t article = 1;
    while (raw.size() < bytes) {
        for (std::string_view clause : CLAUSES) {
            std::string c(clause);
            if (const auto at = c.find("{n}"); at != std::string::npos) c.replace(at, 3, std::to_string(article++));
            raw += c;
        }
    }
    return orvanta::normalize(raw);
}

void BM_CrossDocKeys_Step(benchmark::State& state) {
    const std::string text = normalized_contract(static_cast<std::size_t>(state.range(0)));
    const std::filesystem::path path("PO-2024-0412_20240401.pdf");
    for (auto _ : state) {
        orvanta::CrossDocKeys keys = orvanta::extract_cross_doc_keys(text, path);
        keys.master_amount_limits = orvanta::extract_master_amount_limits(text);
        benchmark::DoNotOptimize(keys);
        benchmark::DoNotOptimize(orvanta::extract_change_amount(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CrossDocKeys_Step)->Arg(10 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
