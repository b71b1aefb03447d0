// Runs committed fuzz inputs through a fuzz target's entry function, without a fuzzing engine:
//   orvanta_fuzz_corpus TARGET PATH...   (a path is an input file or a folder of them)
// Every input that escapes with an exception is named; a crash ends the run with the input's name
// already printed. Exits 1 when an input failed, 2 for a wrong command line.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_targets.hpp"

namespace {

namespace fs = std::filesystem;

using Target = int (*)(const std::uint8_t*, std::size_t);

struct NamedTarget {
    std::string_view name;
    Target run;
};

constexpr NamedTarget TARGETS[] = {
    {"fuzz_text", orvanta::fuzz::fuzz_text},
    {"fuzz_word", orvanta::fuzz::fuzz_word},
    {"fuzz_workbook", orvanta::fuzz::fuzz_workbook},
    {"fuzz_pdf", orvanta::fuzz::fuzz_pdf},
    {"fuzz_determination", orvanta::fuzz::fuzz_determination},
};

std::vector<fs::path> input_files(const std::vector<fs::path>& paths) {
    std::vector<fs::path> files;
    for (const auto& path : paths) {
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::directory_iterator(path)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
        } else {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto* target = args.empty() ? std::end(TARGETS)
                                      : std::find_if(std::begin(TARGETS), std::end(TARGETS),
                                                     [&](const NamedTarget& t) { return t.name == args.front(); });
    if (target == std::end(TARGETS) || args.size() < 2) {
        std::cerr
            << "usage: orvanta_fuzz_corpus fuzz_text|fuzz_word|fuzz_workbook|fuzz_pdf|fuzz_determination PATH...\n";
        return 2;
    }
    std::vector<fs::path> paths(args.begin() + 1, args.end());
    const auto files = input_files(paths);
    if (files.empty()) {
        std::cerr << target->name << ": no inputs under the given paths\n";
        return 1;
    }
    int failed = 0;
    for (const auto& file : files) {
        // Named before it runs, so that a crash points at its input.
        std::cout << file.filename().string() << std::endl;
        try {
            const std::string bytes = file_bytes(file);
            target->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        } catch (const std::exception& e) {
            std::cout << "FAILED " << file.string() << ": " << e.what() << '\n';
            ++failed;
        }
    }
    std::cout << target->name << ": " << files.size() - static_cast<std::size_t>(failed) << " inputs held, " << failed
              << " failed\n";
    return failed == 0 ? 0 : 1;
}
