// Reading and normalising a Japanese contract text of 10 KB and of 1 MB; normalising 1 MB of texts
// the quick paths do not serve (combining marks; half-width kana, enclosed and full-width forms;
// random bytes).
//   orvanta_bench --benchmark_filter=ReadNormalize --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "app/analysis/normalizer.hpp"
#include "app/readers/text_reader.hpp"

namespace {

namespace fs = std::filesystem;

// Clauses as they appear in service contracts: full-width digits and blanks, kanji amounts in
// old forms, grouped amounts, blank lines, CRLF line ends.
constexpr std::array<std::string_view, 8> CLAUSES{
    "第{n}条（委託業務）\r\n　甲は、乙に対し、次の業務を委託し、乙はこれを受託する。\r\n",
    "２　委託料は、金壱百萬円（消費税別）とし、甲は乙に対し、毎月末日限り１，２３４，５６７円を支払う。\r\n",
    "３　本契約の有効期間は、令和６年４月１日から令和７年３月３１日までの１年間とする。\r\n",
    "４　前項の期間満了の１か月前までに、甲乙いずれからも書面による申出がないときは、同一条件で１年間更新する。\r\n",
    "（支払方法）　甲は、請求書受領後３０日以内に、乙の指定する銀行口座へ振り込む方法により金　参拾萬円を支払う。\r\n",
    "５　振込手数料は甲の負担とし、遅延損害金は年１４．６％の割合（１年を３６５日とする日割計算）とする。\r\n",
    "６　本契約書には収入印紙　２００円を貼付し、印紙税は甲乙折半で負担する。㈱オルバンタ　代表取締役　山田　太郎\r\n",
    "\r\n\r\n\r\n",
};

// Appends the whole clause cycle until the size is reached, so the text can pass bytes by up to
// one cycle; only the first clause has {n}, so the article number, in ASCII digits, rises once per
// cycle.
std::string contract_text(std::size_t bytes) {
    std::string out;
    std::size_t article = 1;
    while (out.size() < bytes) {
        for (std::string_view clause : CLAUSES) {
            std::string c(clause);
            if (const auto at = c.find("{n}"); at != std::string::npos) c.replace(at, 3, std::to_string(article++));
            out += c;
        }
    }
    return out;
}

// The corpus files, written once into a temporary directory that goes away at exit.
class Corpus {
public:
    Corpus() {
        std::random_device rd;
        // The random suffix keeps concurrent runs from sharing a folder.
        dir_ = fs::temp_directory_path() / ("orvanta-bench-" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    ~Corpus() {
        std::error_code ec;
        // Runs at static destruction after the benchmarks; removal errors are ignored.
        fs::remove_all(dir_, ec);
    }

    fs::path file(std::size_t bytes) {
        const fs::path p = dir_ / ("contract-" + std::to_string(bytes) + ".txt");
        // Written once per size, so every benchmark with the same argument reads the same file.
        if (!fs::exists(p)) {
            const std::string text = contract_text(bytes);
            std::ofstream(p, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        return p;
    }

private:
    fs::path dir_;
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

void BM_ReadNormalize_ReadText(benchmark::State& state) {
    const fs::path path = corpus().file(static_cast<std::size_t>(state.range(0)));
    // Times only the read of an unchanging file.
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::read_text(path));
    // Throughput counts the requested size, not the generated file's length.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_ReadNormalize_Normalize(benchmark::State& state) {
    // Read once outside the loop so that only normalisation is timed.
    const std::string text = orvanta::read_text(corpus().file(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::normalize(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_ReadNormalize_Both(benchmark::State& state) {
    const fs::path path = corpus().file(static_cast<std::size_t>(state.range(0)));
    // Each iteration reads the file again and normalises it.
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::normalize(orvanta::read_text(path)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// 1 MB of one of the texts above: 0 combining marks, 1 compatibility forms, 2 random bytes.
std::string hostile_text(std::int64_t kind) {
    constexpr std::size_t SIZE = std::size_t{1} << 20;
    // Combining marks both after a base character and standing alone, with a plain letter mixed
    // in.
    static constexpr std::array<std::string_view, 6> MARKS{"a\u0301", "\u0301", "\u0308", "\u3099", "か\u3099", "e"};
    static constexpr std::array<std::string_view, 12> FORMS{"ｶ",  "ﾞ",  "ﾟ",      "ﾊ",  "①",  "㈱",
                                                            "１", "２", "\u3000", "あ", "漢", "\n"};
    // Fixed seed, so each kind yields the same text on every run.
    std::mt19937 rng(7);
    std::string out;
    // Pieces are appended whole, so kinds 0 and 1 never split a character and the text can pass 1
    // MiB by one piece.
    while (out.size() < SIZE) {
        if (kind == 0) {
            out += MARKS[rng() % MARKS.size()];
        } else if (kind == 1) {
            out += FORMS[rng() % FORMS.size()];
        } else {
            // Any kind other than 0 or 1 gives uniform random bytes, most of them not forming
            // valid UTF-8.
            out += static_cast<char>(rng() & 0xFF);
        }
    }
    return out;
}

void BM_ReadNormalize_Hostile(benchmark::State& state) {
    const std::string text = hostile_text(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::normalize(text));
    // Unlike the contract benchmarks, throughput uses the generated text's real length.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

constexpr std::int64_t KB10 = 10 * 1024;
constexpr std::int64_t MB1 = 1024 * 1024;

BENCHMARK(BM_ReadNormalize_ReadText)->Arg(KB10)->Arg(MB1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadNormalize_Normalize)->Arg(KB10)->Arg(MB1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadNormalize_Both)->Arg(KB10)->Arg(MB1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadNormalize_Hostile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
