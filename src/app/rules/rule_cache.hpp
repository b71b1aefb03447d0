#pragma once

// The loaded rule set kept as plain binary data in the user's cache directory, so a start does
// not parse the YAML again. The entry is keyed by the bytes of every rule file and by the build
// of the program; anything that does not check out exactly is ignored and rebuilt.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/rule_value.hpp"

namespace orvanta {

// ORVANTA_CACHE_DIR, else $XDG_CACHE_HOME/orvanta-zelkora, else ~/.cache/orvanta-zelkora; empty
// when none of them is set.
std::filesystem::path default_rule_cache_dir();

// The same resolution with its inputs spelled out, for the tests.
std::filesystem::path resolve_rule_cache_dir(const char* cache_dir_env, const char* xdg_cache_home, const char* home);

// The key of one set of rule texts (in load order) for this build of the program.
std::uint64_t rule_cache_key(const std::vector<std::string>& texts);

// The same key taken one text at a time, so that the texts need not be held together.
class RuleCacheKey {
public:
    explicit RuleCacheKey(std::size_t files);
    void add(std::string_view text);
    std::uint64_t value() const { return state_; }

private:
    std::uint64_t state_ = 0;
};

// The value trees as bytes, and back; decoding rejects anything but a complete, well-formed
// encoding of exactly `expected_files` trees.
std::string encode_rule_trees(const std::vector<RuleValue>& trees);
std::optional<std::vector<RuleValue>> decode_rule_trees(std::string_view bytes, std::size_t expected_files);

// The cache file of one rules directory inside `cache_dir`.
std::filesystem::path rule_cache_file(const std::filesystem::path& cache_dir, const std::filesystem::path& rules_dir);

// The cached trees when the file is ours, whole and made for `key`; nothing otherwise.
std::optional<std::vector<RuleValue>> read_rule_cache(const std::filesystem::path& file, std::uint64_t key,
                                                      std::size_t expected_files);

// Writes the entry atomically (a temporary file renamed over the old one), creating the cache
// directory with mode 0700. Best effort: a failure leaves no file behind and is not reported.
// Then prunes the directory.
void write_rule_cache(const std::filesystem::path& file, std::uint64_t key, const std::vector<RuleValue>& trees);

// Removes this user's entries nobody has read for a month (a reading refreshes an entry's time at
// most once a day) and temporary files older than an hour, which a cut-short write left behind.
// Other files are left alone.
void prune_rule_cache(const std::filesystem::path& cache_dir, std::filesystem::file_time_type now);

}  // namespace orvanta
