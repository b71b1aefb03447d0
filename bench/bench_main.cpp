// The one entry point of orvanta_bench; each bench/*.cpp only registers its benchmarks.
//   orvanta_bench --write-corpus DIR BYTES...   writes DIR/contract-BYTES.txt for each size and exits
// (the generated contracts the benchmarks time, for timing whole processes on them).

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "bench_corpus.hpp"

namespace {

int write_corpus(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 4) {
        std::fputs("usage: orvanta_bench --write-corpus DIR BYTES...\n", stderr);
        return 2;
    }
    const fs::path dir = argv[2];
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::size_t bytes = 0;
        const auto [end, err] = std::from_chars(arg.data(), arg.data() + arg.size(), bytes);
        if (err != std::errc() || end != arg.data() + arg.size() || bytes == 0) {
            std::fprintf(stderr, "not a size in bytes: %s\n", argv[i]);
            return 2;
        }
        const std::string text = orvanta::bench::contract_text(bytes);
        const fs::path path = dir / ("contract-" + std::string(arg) + ".txt");
        std::ofstream out(path, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--write-corpus") return write_corpus(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
