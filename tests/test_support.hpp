#pragma once

// Small helpers shared by the test files.

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "app/model/result_model.hpp"

namespace orvanta::test {

// A candidate as a classifier would return it, named after its id, for the decision stages.
inline ArticleCandidate cand(std::string id, ArticleLevel level, double score = 0.5) {
    ArticleCandidate c;
    c.article_id = std::move(id);
    c.article_name = c.article_id;
    c.level = level;
    c.score = score;
    return c;
}

inline std::filesystem::path source_dir() {
    return ORVANTA_TEST_SOURCE_DIR;
}
inline std::filesystem::path shipped_rules_dir() {
    return source_dir() / "rules";
}
inline std::filesystem::path fixture(std::string_view name) {
    return std::filesystem::path(ORVANTA_TEST_FIXTURES) / name;
}

// A fresh directory under the system temp dir, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ =
            std::filesystem::temp_directory_path() / ("orvanta-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    std::filesystem::path write(std::string_view name, std::string_view bytes) const {
        const auto p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a call threw, as "Type: message" (orvanta:: dropped from the type), or "" when it returned:
// one string that tells a WordReadError from an Error of the same message.
template <typename F>
std::string thrown_by(F&& call) {
    try {
        std::forward<F>(call)();
    } catch (const std::exception& e) {
        int status = 0;
        const std::unique_ptr<char, decltype(&std::free)> name(
            abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
        std::string type = status == 0 ? name.get() : typeid(e).name();
        if (type.starts_with("orvanta::")) type.erase(0, 9);
        return type + ": " + e.what();
    }
    return "";
}

// A copy of the shipped rule directory that a test may change.
inline void copy_rules(const std::filesystem::path& to) {
    std::filesystem::copy(shipped_rules_dir(), to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace orvanta::test
