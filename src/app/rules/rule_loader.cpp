#include "app/rules/rule_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/base/text_util.hpp"
#include "app/rules/rule_cache.hpp"

#ifndef ORVANTA_SOURCE_RULES_DIR
#define ORVANTA_SOURCE_RULES_DIR "rules"
#endif

namespace orvanta {

namespace fs = std::filesystem;

namespace {

std::size_t index_of(std::string_view key) {
    for (std::size_t i = 0; i < RULE_FILES.size(); ++i) {
        if (RULE_FILES[i].key == key) return i;
    }
    return RULE_FILES.size();
}

bool is_null_word(const std::string& s) {
    return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> bool_word(const std::string& s) {
    static constexpr std::array<std::string_view, 9> yes{"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"};
    static constexpr std::array<std::string_view, 9> no{"false", "False", "FALSE", "no", "No",
                                                        "NO",    "off",   "Off",   "OFF"};
    for (auto w : yes) {
        if (s == w) return true;
    }
    for (auto w : no) {
        if (s == w) return false;
    }
    return std::nullopt;
}

std::optional<std::int64_t> int_word(const std::string& s) {
    std::string digits;
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i >= s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
        if (s[i] == '_') continue;  // YAML allows 1_000
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        digits.push_back(s[i]);
    }
    if (digits.empty() || s.back() == '_') return std::nullopt;
    try {
        std::size_t used = 0;
        const long long v = std::stoll(digits, &used);
        return negative ? -v : v;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::optional<double> real_word(const std::string& s) {
    if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf") return std::numeric_limits<double>::infinity();
    if (s == "-.inf" || s == "-.Inf" || s == "-.INF") return -std::numeric_limits<double>::infinity();
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
    // A real needs a dot or an exponent and nothing but sign, digits, one dot and an exponent.
    bool seen_digit = false, seen_dot = false, seen_exp = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            seen_digit = true;
        } else if (c == '.' && !seen_dot && !seen_exp) {
            seen_dot = true;
        } else if ((c == 'e' || c == 'E') && seen_digit && !seen_exp) {
            seen_exp = true;
            if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) ++i;
            if (i + 1 >= s.size()) return std::nullopt;
        } else if ((c == '+' || c == '-') && i == 0) {
        } else {
            return std::nullopt;
        }
    }
    if (!seen_digit || (!seen_dot && !seen_exp)) return std::nullopt;
    try {
        return std::stod(s);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

RuleValue convert(const YAML::Node& node) {
    switch (node.Type()) {
        case YAML::NodeType::Undefined:
        case YAML::NodeType::Null:
            return RuleValue();
        case YAML::NodeType::Scalar: {
            const std::string& s = node.Scalar();
            const std::string& tag = node.Tag();
            // Quoted scalars and explicit strings stay text.
            if (tag == "!" || tag == "tag:yaml.org,2002:str") return RuleValue::text(s);
            if (is_null_word(s)) return RuleValue();
            if (auto b = bool_word(s)) return RuleValue::boolean(*b);
            if (auto i = int_word(s)) return RuleValue::integer(*i);
            if (auto d = real_word(s)) return RuleValue::real(*d);
            return RuleValue::text(s);
        }
        case YAML::NodeType::Sequence: {
            RuleValue::List items;
            items.reserve(node.size());
            for (const auto& child : node) items.push_back(convert(child));
            return RuleValue::list(std::move(items));
        }
        case YAML::NodeType::Map: {
            RuleValue::Map entries;
            for (auto it = node.begin(); it != node.end(); ++it) {
                const RuleValue key = convert(it->first);
                std::string k = key.is_text() ? key.as_text() : key.to_plain();
                RuleValue value = convert(it->second);
                // A repeated key keeps its first place and takes the later value.
                bool replaced = false;
                for (auto& [ek, ev] : entries) {
                    if (ek == k) {
                        ev = value;
                        replaced = true;
                        break;
                    }
                }
                if (!replaced) entries.emplace_back(std::move(k), std::move(value));
            }
            return RuleValue::map(std::move(entries));
        }
    }
    return RuleValue();
}

}  // namespace

struct RuleSet::MatcherCache {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::unique_ptr<const TermMatcher>>> entries;
};

RuleSet::RuleSet(std::vector<RuleValue> contents, fs::path rules_dir)
    : contents_(std::move(contents)), rules_dir_(std::move(rules_dir)), matchers_(std::make_shared<MatcherCache>()) {
    contents_.resize(RULE_FILES.size());
}

const TermMatcher& RuleSet::term_matcher(std::string_view key, TermCollector collect) const {
    const std::lock_guard<std::mutex> lock(matchers_->mutex);
    for (const auto& [k, matcher] : matchers_->entries) {
        if (k == key) return *matcher;
    }
    // A misshapen rule file makes the collector throw: the detector then meets the fault where it
    // always did, and searches without a matcher until then.
    std::vector<std::string> terms;
    try {
        terms = collect(*this);
    } catch (const std::exception&) {
        terms.clear();
    }
    matchers_->entries.emplace_back(std::string(key), std::make_unique<const TermMatcher>(terms));
    return *matchers_->entries.back().second;
}

const RuleValue& RuleSet::operator[](std::string_view key) const {
    const std::size_t i = index_of(key);
    if (i >= RULE_FILES.size()) throw std::out_of_range("unknown rule key: " + std::string(key));
    return contents_[i];
}

const RuleValue& RuleSet::get(std::string_view key, const RuleValue& fallback) const {
    const std::size_t i = index_of(key);
    return i < RULE_FILES.size() ? contents_[i] : fallback;
}

std::vector<std::string> RuleSet::keys() const {
    std::vector<std::string> out;
    out.reserve(RULE_FILES.size());
    for (const auto& f : RULE_FILES) out.emplace_back(f.key);
    return out;
}

const RuleValue& RuleSet::whole(std::string_view key) const {
    const RuleValue& v = (*this)[key];
    if (v.is_null()) return RuleValue::empty_map();
    return v;
}

const RuleValue& RuleSet::nested_map(std::string_view key, std::string_view nested) const {
    const RuleValue* v = whole(key).find(nested);
    if (!v || v->is_null() || (v->is_map() && v->empty())) return RuleValue::empty_map();
    return *v;
}

const RuleValue& RuleSet::nested_list(std::string_view key, std::string_view nested) const {
    const RuleValue* v = whole(key).find(nested);
    if (!v || v->is_null()) return RuleValue::empty_list();
    return *v;
}

fs::path resolve_rules_dir(const char* env_value, const fs::path& executable, const fs::path& source_rules_dir) {
    if (env_value && *env_value) return fs::path(env_value);
    if (!executable.empty()) {
        std::error_code ec;
        fs::path exe = fs::canonical(executable, ec);
        if (ec) exe = executable;
        fs::path beside = exe.parent_path() / "rules";
        if (fs::is_directory(beside, ec)) return beside;
    }
    return source_rules_dir;
}

const fs::path& DEFAULT_RULES_DIR() {
    static const fs::path dir = [] {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return resolve_rules_dir(std::getenv("ORVANTA_RULES_DIR"), ec ? fs::path() : exe,
                                 fs::path(ORVANTA_SOURCE_RULES_DIR));
    }();
    return dir;
}

RuleValue parse_rule_yaml(std::string_view text, const std::string& path_for_messages) {
    try {
        return convert(YAML::Load(std::string(text)));
    } catch (const YAML::Exception& e) {
        throw RuleLoadError("YAML パースエラー: " + path_for_messages + ": " + e.what());
    }
}

namespace {

// The file's bytes into `text` (whose room is reused), a leading byte-order mark dropped, in one
// read of its size; false when it cannot be read. Whether they are UTF-8 is checked only when they are parsed: bytes a
// cache entry was made from passed that check.
bool read_rule_bytes(const fs::path& path, std::string& text) {
    // Not blocking on a FIFO put in a file's place; anything but a regular file is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool failed = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    text.resize(failed ? 0 : static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
    std::size_t got = 0;
    while (!failed) {
        // A file that grew since fstat is read to its end all the same.
        if (got == text.size()) text.resize(got + 4096);
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed) return false;
    text.resize(got);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return true;
}

std::string read_rule_text(const fs::path& path, const std::string& shown) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw RuleLoadError("ルールファイルが見つかりません: " + shown);
    std::string text;
    if (!read_rule_bytes(path, text)) throw RuleLoadError("ルールファイルを開けません: " + shown);
    return text;
}

// The cache key of the rule files as they are now, each read in turn into one buffer; nothing when
// one cannot be read (loading then meets the fault and reports it as it always did).
std::optional<std::uint64_t> key_of_rule_files(const fs::path& dir) {
    RuleCacheKey key(RULE_FILES.size());
    std::string text;
    for (const auto& file : RULE_FILES) {
        if (!read_rule_bytes(dir / file.file_name, text)) return std::nullopt;
        key.add(text);
    }
    return key.value();
}

}  // namespace

RuleSet load_rules(const std::optional<fs::path>& rules_dir, const std::optional<fs::path>& cache_dir) {
    const fs::path dir = rules_dir ? *rules_dir : DEFAULT_RULES_DIR();
    const fs::path cache = cache_dir ? *cache_dir : default_rule_cache_dir();
    const fs::path cache_file = cache.empty() ? fs::path() : rule_cache_file(cache, dir);
    // A start with a valid entry holds no rule text: each file is read only to be hashed.
    if (!cache_file.empty()) {
        if (const auto key = key_of_rule_files(dir)) {
            if (auto cached = read_rule_cache(cache_file, *key, RULE_FILES.size())) {
                return RuleSet(std::move(*cached), dir);
            }
        }
    }

    std::vector<std::string> texts;
    std::vector<std::string> shown;
    texts.reserve(RULE_FILES.size());
    shown.reserve(RULE_FILES.size());
    // A file that cannot be read is reported after the parse errors of the files before it, as
    // when each file was parsed as soon as it was read.
    std::exception_ptr read_failure;
    for (const auto& file : RULE_FILES) {
        shown.push_back((dir / file.file_name).string());
        try {
            texts.push_back(read_rule_text(dir / file.file_name, shown.back()));
        } catch (const RuleLoadError&) {
            read_failure = std::current_exception();
            break;
        }
    }

    std::vector<RuleValue> contents;
    contents.reserve(RULE_FILES.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!is_valid_utf8(texts[i])) throw RuleLoadError("ルールファイルが UTF-8 ではありません: " + shown[i]);
        contents.push_back(parse_rule_yaml(texts[i], shown[i]));
    }
    if (read_failure) std::rethrow_exception(read_failure);
    // Keyed by the texts just parsed, which may differ from what the look-up above hashed.
    if (!cache_file.empty()) write_rule_cache(cache_file, rule_cache_key(texts), contents);
    return RuleSet(std::move(contents), dir);
}

std::vector<std::string> collect_terms(const RuleSet& rules, std::span<const RuleSet::TermCollector> collectors) {
    std::vector<std::string> terms;
    for (const RuleSet::TermCollector collect : collectors) {
        try {
            for (std::string& t : collect(rules)) terms.push_back(std::move(t));
        } catch (const std::exception&) {
            continue;
        }
    }
    return terms;
}

}  // namespace orvanta
