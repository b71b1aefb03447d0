/*
 * Keeps decoded rule trees as one binary file per rules directory, keyed by a hash of the program
 * build and of every rule text, so a valid entry stands in for parsing. rule_cache_file names the
 * file from a hash of the rules directory path. write_rule_cache encodes the trees, puts a header
 * (magic, format, key, payload size, payload checksum) in front, writes a temporary file, renames
 * it over the entry and then prunes the directory. read_rule_cache checks the file's owner and
 * size, reads it, and decode_entry checks the header before decode_rule_trees rebuilds the trees.
 * One Hash class produces the keys, the checksums and the file names.
 */
#include "app/rules/rule_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/base/file_util.hpp"

#ifndef ORVANTA_VERSION
// The version text is the first thing the key hashes, so every build without a version defined
// shares this part and is told apart only by the executable's stat.
#define ORVANTA_VERSION "dev"
#endif

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// Bumped whenever the encoding or the YAML-to-tree conversion changes meaning.
constexpr std::uint32_t FORMAT_VERSION = 2;
// The first eight bytes of every entry; decode_entry compares them one by one.
constexpr std::array<char, 8> MAGIC{'O', 'R', 'V', 'R', 'U', 'L', 'E', 'S'};
// Magic, format version, key, payload size, payload checksum.
constexpr std::size_t HEADER_SIZE = 8 + 4 + 8 + 8 + 8;
// Far above any real rule set; a larger file is not ours.
constexpr std::uint64_t MAX_CACHE_BYTES = std::uint64_t{64} << 20;
// Limits Decoder::value's recursion, so a deeply nested payload fails instead of recursing without
// bound.
constexpr int MAX_DEPTH = 512;
// An entry nobody read for this long belongs to a rules directory that is gone or unused; a
// temporary file this old is what a write cut short left.
constexpr auto UNUSED_ENTRY_AGE = std::chrono::hours(24 * 30);
// Measured from the modification time, which mkstemp sets and which nothing refreshes on a
// temporary file.
constexpr auto LEFT_TEMP_AGE = std::chrono::hours(1);
// A read entry has its time refreshed at most this often, so that pruning sees it in use.
constexpr auto REFRESH_AGE = std::chrono::hours(24);

// Eight bytes a step: each step is a bijection of the state for a fixed word and of the word for a
// fixed state, so texts of one length that differ in a single word always hash apart. Cheap, and a
// key rather than a defence (the file is trusted no further than its owner and its bounds checks).
class Hash {
public:
    Hash() = default;
    // Continues from an earlier value(), which is how RuleCacheKey::add extends its state one text
    // at a time.
    explicit Hash(std::uint64_t state) : h_(state) {}
    // Full 8-byte words first, then a zero-padded tail mixed with its length in the top bits: "ab"
    // and "ab\0" share tail bytes but mix 2<<59 and 3<<59. An empty text still mixes one word, 0.
    void bytes(std::string_view s) {
        const char* p = s.data();
        std::size_t n = s.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w = 0;
            // The word is taken in host byte order, so keys and checksums differ between machines
            // of different byte order.
            std::memcpy(&w, p, 8);
            mix(w);
        }
        std::uint64_t tail = 0;
        if (n > 0) std::memcpy(&tail, p, n);
        mix(tail ^ (std::uint64_t{n} << 59));
    }
    void number(std::uint64_t v) { mix(v); }
    std::uint64_t value() const { return h_; }

private:
    void mix(std::uint64_t w) {
        h_ = (h_ ^ w) * 0x9E3779B97F4A7C15ULL;
        h_ ^= h_ >> 29;
    }

    // The starting state of every Hash not seeded through the other constructor.
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

// A fresh, unseeded Hash, so the checksum depends on the payload alone and not on the key.
std::uint64_t checksum(std::string_view s) {
    Hash h;
    h.bytes(s);
    return h.value();
}

// Writes T's bytes in host order; Decoder::get reads them back the same way.
template <typename T>
void put(std::string& out, T v) {
    std::array<char, sizeof(T)> b{};
    std::memcpy(b.data(), &v, sizeof(T));
    out.append(b.data(), b.size());
}

// A 64-bit length, then the raw bytes with no terminator; the decoder's text_view expects exactly
// this.
void put_text(std::string& out, const std::string& s) {
    put<std::uint64_t>(out, s.size());
    out += s;
}

// One kind byte, then a body that depends on the kind: lists and maps give a count and recurse,
// and map entries keep their order.
void encode(std::string& out, const RuleValue& v) {
    // The decoder reads this back as a uint8_t, so each Kind must fit in one byte.
    out.push_back(static_cast<char>(v.kind()));
    switch (v.kind()) {
        case RuleValue::Kind::Null:
            break;
        case RuleValue::Kind::Bool:
            out.push_back(v.as_bool() ? 1 : 0);
            break;
        case RuleValue::Kind::Int:
            put<std::int64_t>(out, v.as_int());
            break;
        case RuleValue::Kind::Real:
            // The bit pattern round-trips exactly, including NaN and negative zero.
            put<std::uint64_t>(out, std::bit_cast<std::uint64_t>(v.as_double()));
            break;
        case RuleValue::Kind::Text:
            put_text(out, v.as_text());
            break;
        case RuleValue::Kind::List:
            put<std::uint64_t>(out, v.as_list().size());
            for (const auto& item : v.as_list()) encode(out, item);
            break;
        case RuleValue::Kind::Map:
            put<std::uint64_t>(out, v.as_map().size());
            for (const auto& [k, item] : v.as_map()) {
                put_text(out, k);
                encode(out, item);
            }
            break;
    }
}

// Reads the encoding back; every read is bounds-checked and any fault makes the whole entry void.
class Decoder {
public:
    // rest_ only shrinks: each successful read drops the bytes it consumed from the front.
    explicit Decoder(std::string_view bytes) : rest_(bytes) {}

    bool at_end() const { return rest_.empty(); }

    template <typename T>
    std::optional<T> get() {
        // Too few bytes leaves rest_ untouched and fails.
        if (rest_.size() < sizeof(T)) return std::nullopt;
        T v{};
        std::memcpy(&v, rest_.data(), sizeof(T));
        rest_.remove_prefix(sizeof(T));
        return v;
    }

    std::optional<std::string_view> text_view() {
        const auto size = get<std::uint64_t>();
        // A length past the remaining bytes fails here instead of being cut short by substr.
        if (!size || *size > rest_.size()) return std::nullopt;
        const std::string_view s = rest_.substr(0, *size);
        rest_.remove_prefix(*size);
        return s;
    }

    // A count of items, each of which takes at least one byte: a larger count is a lie.
    std::optional<std::size_t> count() {
        const auto n = get<std::uint64_t>();
        if (!n || *n > rest_.size()) return std::nullopt;
        return static_cast<std::size_t>(*n);
    }

    std::optional<RuleValue> value(int depth) {
        if (depth > MAX_DEPTH) return std::nullopt;
        const auto kind = get<std::uint8_t>();
        if (!kind) return std::nullopt;
        // A kind byte matching no case falls through to the final return and fails.
        switch (static_cast<RuleValue::Kind>(*kind)) {
            case RuleValue::Kind::Null:
                return RuleValue();
            case RuleValue::Kind::Bool: {
                const auto b = get<std::uint8_t>();
                // Only 0 and 1 are accepted, the two values encode writes.
                if (!b || *b > 1) return std::nullopt;
                return RuleValue::boolean(*b == 1);
            }
            case RuleValue::Kind::Int: {
                const auto i = get<std::int64_t>();
                if (!i) return std::nullopt;
                return RuleValue::integer(*i);
            }
            case RuleValue::Kind::Real: {
                const auto bits = get<std::uint64_t>();
                if (!bits) return std::nullopt;
                return RuleValue::real(std::bit_cast<double>(*bits));
            }
            case RuleValue::Kind::Text: {
                const auto s = text_view();
                if (!s) return std::nullopt;
                return RuleValue::text(std::string(*s));
            }
            case RuleValue::Kind::List: {
                const auto n = count();
                if (!n) return std::nullopt;
                RuleValue::List items;
                // count() has already capped n at the remaining byte count, so a forged count
                // cannot reserve more than that.
                items.reserve(*n);
                for (std::size_t i = 0; i < *n; ++i) {
                    auto item = value(depth + 1);
                    if (!item) return std::nullopt;
                    items.push_back(std::move(*item));
                }
                return RuleValue::list(std::move(items));
            }
            case RuleValue::Kind::Map: {
                const auto n = count();
                if (!n) return std::nullopt;
                RuleValue::Map entries;
                entries.reserve(*n);
                for (std::size_t i = 0; i < *n; ++i) {
                    const auto k = text_view();
                    if (!k) return std::nullopt;
                    auto item = value(depth + 1);
                    if (!item) return std::nullopt;
                    entries.emplace_back(std::string(*k), std::move(*item));
                }
                return RuleValue::map(std::move(entries));
            }
        }
        return std::nullopt;
    }

private:
    // The bytes not yet consumed.
    std::string_view rest_;
};

// The running executable's size and change time: a rebuild of the same version still gets a key
// of its own.
void hash_executable(Hash& h) {
    struct stat st {};
    // If stat fails, the key omits the executable and depends only on the version, the format and
    // the texts.
    if (::stat("/proc/self/exe", &st) != 0) return;
    h.number(static_cast<std::uint64_t>(st.st_size));
    h.number(static_cast<std::uint64_t>(st.st_mtim.tv_sec));
    h.number(static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
}

// The cache directory exists (made 0700 when new), is a directory and belongs to this user.
bool ensure_private_dir(const fs::path& dir) {
    std::error_code ec;
    // Errors are ignored here; mkdir below reports a parent that is still missing.
    fs::create_directories(dir.parent_path(), ec);
    // An existing path is accepted at this point, and the lstat checks are what it must pass.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    // lstat does not follow a symlink, so a link to a directory fails S_ISDIR.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The trees of a whole entry made for `key`; nothing for any other bytes.
std::optional<std::vector<RuleValue>> decode_entry(std::string_view bytes, std::uint64_t key,
                                                   std::size_t expected_files) {
    // Reads only the header bytes; read_rule_cache calls this only when bytes holds at least
    // HEADER_SIZE.
    Decoder header(bytes.substr(0, HEADER_SIZE));
    for (const char m : MAGIC) {
        // A missing byte gives nullopt, which compares unequal to every char and rejects the
        // entry.
        if (header.get<char>() != m) return std::nullopt;
    }
    const auto format = header.get<std::uint32_t>();
    const auto stored_key = header.get<std::uint64_t>();
    const auto size = header.get<std::uint64_t>();
    const auto sum = header.get<std::uint64_t>();
    // The size check rejects a file that is truncated or has extra bytes: the stored payload size
    // must equal the bytes that follow the header.
    if (format != FORMAT_VERSION || stored_key != key || size != bytes.size() - HEADER_SIZE) return std::nullopt;
    const std::string_view payload = bytes.substr(HEADER_SIZE);
    if (sum != checksum(payload)) return std::nullopt;
    return decode_rule_trees(payload, expected_files);
}

}  // namespace

fs::path resolve_rule_cache_dir(const char* cache_dir_env, const char* xdg_cache_home, const char* home) {
    // An empty value counts as unset, as it does for the other two variables.
    if (cache_dir_env && *cache_dir_env) return fs::path(cache_dir_env);
    // XDG: a relative value is invalid and ignored.
    if (xdg_cache_home && *xdg_cache_home == '/') return fs::path(xdg_cache_home) / "orvanta-zelkora";
    if (home && *home == '/') return fs::path(home) / ".cache" / "orvanta-zelkora";
    // No usable variable gives an empty path, and callers treat that as caching being off.
    return {};
}

fs::path default_rule_cache_dir() {
    return resolve_rule_cache_dir(std::getenv("ORVANTA_CACHE_DIR"), std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

// The seed hashes the version, the format, the executable's stat and the file count. Each add()
// then extends it, and value() is read after the last text.
RuleCacheKey::RuleCacheKey(std::size_t files) {
    Hash h;
    h.bytes(ORVANTA_VERSION);
    h.number(FORMAT_VERSION);
    hash_executable(h);
    h.number(files);
    state_ = h.value();
}

void RuleCacheKey::add(std::string_view text) {
    Hash h(state_);
    // Hashing the length before the bytes fixes where each text ends: the texts "ab","c" and
    // "a","bc" give different keys.
    h.number(text.size());
    h.bytes(text);
    state_ = h.value();
}

std::uint64_t rule_cache_key(const std::vector<std::string>& texts) {
    RuleCacheKey key(texts.size());
    for (const auto& t : texts) key.add(t);
    return key.value();
}

std::string encode_rule_trees(const std::vector<RuleValue>& trees) {
    std::string out;
    // A leading tree count, which decode_rule_trees must find equal to expected_files.
    put<std::uint64_t>(out, trees.size());
    for (const auto& t : trees) encode(out, t);
    return out;
}

std::optional<std::vector<RuleValue>> decode_rule_trees(std::string_view bytes, std::size_t expected_files) {
    Decoder d(bytes);
    const auto n = d.get<std::uint64_t>();
    if (!n || *n != expected_files) return std::nullopt;
    std::vector<RuleValue> trees;
    trees.reserve(expected_files);
    for (std::size_t i = 0; i < expected_files; ++i) {
        auto v = d.value(0);
        if (!v) return std::nullopt;
        trees.push_back(std::move(*v));
    }
    // Bytes left over after the expected trees reject the whole encoding.
    if (!d.at_end()) return std::nullopt;
    return trees;
}

fs::path rule_cache_file(const fs::path& cache_dir, const fs::path& rules_dir) {
    std::error_code ec;
    // Paths written differently for the same directory share one entry; if canonicalising fails,
    // the path is hashed as it was given.
    fs::path absolute = fs::weakly_canonical(rules_dir, ec);
    if (ec) absolute = rules_dir;
    Hash h;
    h.bytes(absolute.string());
    static constexpr std::string_view HEX = "0123456789abcdef";
    std::string name = "rules-";
    // Sixteen hex digits, most significant first: a hash of 0x1f gives fourteen zeros then "1f",
    // so the name is "rules-" plus 16 digits plus ".bin".
    for (int shift = 60; shift >= 0; shift -= 4) name.push_back(HEX[(h.value() >> shift) & 0xF]);
    return cache_dir / (name + ".bin");
}

std::optional<std::vector<RuleValue>> read_rule_cache(const fs::path& file, std::uint64_t key,
                                                      std::size_t expected_files) {
    // O_NOFOLLOW makes the open fail when the last path component is a symlink.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // A file that fails these checks gets zero capacity, so nothing is read and the decode step is
    // skipped.
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      static_cast<std::uint64_t>(st.st_size) >= HEADER_SIZE &&
                      static_cast<std::uint64_t>(st.st_size) <= MAX_CACHE_BYTES;
    // Not zero-filled first: the read overwrites it, and only what it read is looked at.
    const std::size_t capacity = ours ? static_cast<std::size_t>(st.st_size) : 0;
    const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t got = 0;
    // Short reads are retried; an early end of file leaves got short, and the header's size check
    // then rejects the entry.
    while (got < capacity) {
        const ssize_t n = ::read(fd, buffer.get() + got, capacity - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    const std::string_view bytes(buffer.get(), got);
    std::optional<std::vector<RuleValue>> trees;
    if (bytes.size() >= HEADER_SIZE) trees = decode_entry(bytes, key, expected_files);
    // A read entry is in use: its time, refreshed now and then, keeps pruning away.
    if (trees &&
        std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) > REFRESH_AGE) {
        // The access time stays as it is (UTIME_OMIT) and the modification time becomes now, which
        // is the time prune_rule_cache reads; a failed update is ignored.
        const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, timespec{0, UTIME_NOW}};
        ::futimens(fd, times.data());
    }
    ::close(fd);
    return trees;
}

void write_rule_cache(const fs::path& file, std::uint64_t key, const std::vector<RuleValue>& trees) {
    // An empty path means caching is off.
    if (file.empty() || !ensure_private_dir(file.parent_path())) return;
    const std::string payload = encode_rule_trees(trees);
    // The header layout here must match HEADER_SIZE and decode_entry: 8 + 4 + 8 + 8 + 8 = 36
    // bytes.
    std::string bytes(MAGIC.data(), MAGIC.size());
    put<std::uint32_t>(bytes, FORMAT_VERSION);
    put<std::uint64_t>(bytes, key);
    put<std::uint64_t>(bytes, payload.size());
    put<std::uint64_t>(bytes, checksum(payload));
    bytes += payload;

    // The temporary name has the form "rules-….bin.XXXXXX", which prune_rule_cache recognises as a
    // leftover by its ".bin." part.
    std::string temp = (file.parent_path() / (file.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the X's in temp in place and creates the file with owner-only permissions.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return;
    const bool written = write_all(fd, bytes);
    const bool closed = ::close(fd) == 0;
    // The rename is within one directory and replaces the old entry in a single step; any failure
    // before it removes the temporary file.
    if (!written || !closed || ::rename(temp.c_str(), file.c_str()) != 0) ::unlink(temp.c_str());
    prune_rule_cache(file.parent_path(), fs::file_time_type::clock::now());
}

void prune_rule_cache(const fs::path& cache_dir, fs::file_time_type now) {
    std::error_code ec;
    fs::directory_iterator it(cache_dir, ec);
    // An error while opening or advancing the directory ends the scan quietly.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("rules-")) continue;
        const bool entry = name.ends_with(".bin");
        const bool temp = !entry && name.find(".bin.") != std::string::npos;
        if (!entry && !temp) continue;
        struct stat st {};
        // Only regular files owned by this user are removed; symlinks and other users' files are
        // left alone.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        std::error_code time_ec;
        const auto written = fs::last_write_time(it->path(), time_ec);
        // A file whose time cannot be read is kept; entries use the month limit and temporary
        // files the hour limit.
        if (time_ec || now - written < (entry ? fs::file_time_type::duration(UNUSED_ENTRY_AGE)
                                              : fs::file_time_type::duration(LEFT_TEMP_AGE))) {
            continue;
        }
        ::unlink(it->path().c_str());
    }
}

}  // namespace orvanta
