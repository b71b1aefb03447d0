#pragma once

// Read-only access to the entries of a zip package (.docx, .xlsx), with a cap on what one
// entry may inflate to so that a zip bomb is refused instead of filling memory, and one on what
// all reads of the package inflate together, so that one entry read again and again (a
// workbook whose every sheet is the same part) cannot make the work endless.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// Raised for any failure of the archive; the readers wrap its message in their own error.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ZipArchive {
public:
    // 64 MiB of XML from one entry is far beyond any real office document.
    static constexpr std::size_t DEFAULT_ENTRY_CAP = std::size_t{64} * 1024 * 1024;
    // A few seconds of inflating and parsing in all.
    static constexpr std::size_t DEFAULT_TOTAL_CAP = 4 * DEFAULT_ENTRY_CAP;

    explicit ZipArchive(const std::filesystem::path& path, std::size_t entry_cap = DEFAULT_ENTRY_CAP,
                        std::size_t total_cap = DEFAULT_TOTAL_CAP);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(std::string_view name) const;
    std::vector<std::string> names() const;
    // The inflated bytes of an entry; throws ZipError when missing, corrupt, over the entry cap,
    // or past the total cap with what the earlier reads inflated.
    std::string read(std::string_view name) const;
    // As read(), or nullopt when the entry does not exist.
    std::optional<std::string> read_if_present(std::string_view name) const;

private:
    void* zip_ = nullptr;  // zip_t*
    std::size_t cap_;
    std::size_t total_cap_;
    mutable std::size_t inflated_ = 0;  // by every read so far
};

}  // namespace orvanta
