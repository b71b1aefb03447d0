#pragma once

// Small helpers shared by the test files.

#include <cxxabi.h>
#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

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

inline std::uint32_t crc32(std::string_view data) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

struct StoredEntry {
    std::string name;
    std::string data;
    bool bad_crc = false;
};

// A zip of uncompressed entries, written byte by byte so the tests need no zip tool.
inline std::string stored_zip(const std::vector<StoredEntry>& entries) {
    std::string out, central;
    const auto put = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    for (const auto& e : entries) {
        const std::uint32_t crc = crc32(e.data) ^ (e.bad_crc ? 1u : 0u);
        const auto size = static_cast<std::uint32_t>(e.data.size());
        const auto name_size = static_cast<std::uint32_t>(e.name.size());
        const auto offset = static_cast<std::uint32_t>(out.size());
        // Local header: version 2.0, no flags, stored, 1980-01-01 00:00.
        put(out, 0x04034b50, 4), put(out, 20, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0x21, 2);
        put(out, crc, 4), put(out, size, 4), put(out, size, 4), put(out, name_size, 2), put(out, 0, 2);
        out += e.name + e.data;
        put(central, 0x02014b50, 4), put(central, 20, 2), put(central, 20, 2), put(central, 0, 2), put(central, 0, 2);
        put(central, 0, 2), put(central, 0x21, 2), put(central, crc, 4), put(central, size, 4), put(central, size, 4);
        put(central, name_size, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2);
        put(central, 0, 4), put(central, offset, 4);
        central += e.name;
    }
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    const auto count = static_cast<std::uint32_t>(entries.size());
    put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, count, 2), put(out, count, 2);
    put(out, static_cast<std::uint32_t>(central.size()), 4), put(out, central_offset, 4), put(out, 0, 2);
    return out;
}

// Runs `f` on a thread with a stack of `stack_bytes` (a worker thread's 1 MB, say) and returns
// what it returns; an exception it throws is thrown again here. A walk whose depth a file
// chooses overflows such a stack long before the main thread's.
template <typename F>
auto run_on_stack(std::size_t stack_bytes, F f) {
    using Result = decltype(f());
    struct Call {
        F* f;
        Result result{};
        std::exception_ptr error{};
    } call{&f, {}, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* c = static_cast<Call*>(p);
            try {
                c->result = (*c->f)();
            } catch (...) {
                c->error = std::current_exception();
            }
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("pthread_create failed");
    pthread_join(thread, nullptr);
    if (call.error) std::rethrow_exception(call.error);
    return std::move(call.result);
}

}  // namespace orvanta::test
