/*
 * Gives fuzz targets a per-process scratch folder, created on first use and removed at exit, and
 * helpers that write into it. write_input stores raw bytes under a fixed name, split_parts cuts
 * one input into NUL-separated pieces, and write_package stores pieces as entries of an
 * uncompressed zip. Writing a name again replaces the earlier file.
 */
#include "fuzz_support.hpp"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace orvanta::fuzz {

namespace fs = std::filesystem;

namespace {

// A folder of the process's own, so that parallel fuzzing jobs never share an input file.
class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvanta-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place and creates the folder, so the pattern string becomes
        // the path.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& scratch_dir() {
    static const ScratchDir dir;
    return dir.path();
}

}  // namespace

fs::path write_input(std::string_view name, const std::uint8_t* data, std::size_t size) {
    fs::path path = scratch_dir() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing before the check makes a failed final flush count as an error.
    out.close();
    if (!out) throw std::runtime_error("cannot write the input file " + path.string());
    return path;
}

bool looks_like_zip(const std::uint8_t* data, std::size_t size) {
    return size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
}

std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Stops one short of count so the last part takes the rest, NULs included: with count 3,
    // a\0b\0c\0d gives a, b and c\0d. There is always at least one part, and the parts view data,
    // which must outlive them.
    while (parts.size() + 1 < count) {
        const std::size_t nul = bytes.find('\0', start);
        if (nul == std::string_view::npos) break;
        parts.push_back(bytes.substr(start, nul - start));
        start = nul + 1;
    }
    parts.push_back(bytes.substr(start));
    return parts;
}

fs::path write_package(std::string_view name, const std::vector<std::pair<std::string, std::string_view>>& entries) {
    fs::path path = scratch_dir() / name;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) throw std::runtime_error("zip_open failed for " + path.string());
    // If an entry fails and an exception leaves, the archive is discarded and nothing is written.
    std::unique_ptr<zip_t, decltype(&zip_discard)> guard(zip, &zip_discard);
    for (const auto& [entry, bytes] : entries) {
        // libzip reads the buffer only when the archive is closed, and the entries outlive that.
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        if (source == nullptr) throw std::runtime_error("zip_source_buffer failed");
        const zip_int64_t index = zip_file_add(zip, entry.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A source not taken by zip_file_add is still owned here.
            zip_source_free(source);
            throw std::runtime_error("zip_file_add failed for " + entry);
        }
        // Stored uncompressed; with ZIP_FL_OVERWRITE a repeated name replaces the earlier entry.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // A successful zip_close frees the archive, so the guard is released afterwards; on failure
    // the guard still discards it.
    if (zip_close(guard.get()) != 0) throw std::runtime_error("zip_close failed for " + path.string());
    (void)guard.release();
    return path;
}

}  // namespace orvanta::fuzz
