/*
 * Wraps a libzip handle opened read-only with consistency checks and inflates named entries into
 * strings under two limits: cap_ for one entry and total_cap_ for every read made through this
 * object. read() first rejects an entry by its declared size, then counts the bytes that really
 * come out. Each finished entry is added to inflated_, so reading the same entry twice counts it
 * twice toward the total.
 */
#include "app/readers/zip_archive.hpp"

#include <zip.h>

#include <memory>

#include "app/readers/reader_limits.hpp"

namespace orvanta {

namespace {

zip_t* as_zip(void* p) {
    return static_cast<zip_t*>(p);
}

}  // namespace

ZipArchive::ZipArchive(const std::filesystem::path& path, std::size_t entry_cap, std::size_t total_cap)
    : cap_(entry_cap), total_cap_(total_cap) {
    int err = 0;
    // ZIP_CHECKCONS makes libzip refuse archives whose central directory and local headers
    // disagree, before any entry is read.
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) {
        zip_error_t ze;
        // zip_open gives only an error code; a temporary zip_error_t turns it into a message and
        // must be finalized before throwing.
        zip_error_init_with_code(&ze, err);
        std::string msg = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw ZipError(msg);
    }
    zip_ = z;
}

ZipArchive::~ZipArchive() {
    // zip_discard closes without writing anything back, which matches the read-only open.
    if (zip_) zip_discard(as_zip(zip_));
}

bool ZipArchive::has(std::string_view name) const {
    const std::string n(name);
    return zip_name_locate(as_zip(zip_), n.c_str(), 0) >= 0;
}

std::vector<std::string> ZipArchive::names() const {
    std::vector<std::string> out;
    const zip_int64_t count = zip_get_num_entries(as_zip(zip_), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* n = zip_get_name(as_zip(zip_), static_cast<zip_uint64_t>(i), 0);
        if (n) out.emplace_back(n);
    }
    return out;
}

std::string ZipArchive::read(std::string_view name) const {
    const std::string n(name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(as_zip(zip_), n.c_str(), 0, &st) != 0) throw ZipError("entry not found: " + n);
    if ((st.valid & ZIP_STAT_SIZE) && st.size > cap_) throw ZipError("entry too large when inflated: " + n);
    // Written as more > total_cap_ - inflated_ so no sum can overflow; inflated_ never exceeds
    // total_cap_, because a read that would pass it throws before it is added.
    const auto past_total = [&](std::size_t more) { return more > total_cap_ - inflated_; };
    const auto total_error = [&] {
        return ZipError("展開したデータの合計が多すぎます（上限 " + describe_size(total_cap_) + "）: " + n);
    };
    if ((st.valid & ZIP_STAT_SIZE) && past_total(st.size)) throw total_error();
    zip_file_t* f = zip_fopen(as_zip(zip_), n.c_str(), 0);
    if (!f) throw ZipError(std::string(zip_strerror(as_zip(zip_))) + ": " + n);
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, zip_fclose);
    std::string out;
    // Growing by doubling would copy a large entry several times; a lying size only costs a
    // reservation up to the cap.
    if (st.valid & ZIP_STAT_SIZE) out.reserve(static_cast<std::size_t>(st.size));
    char buf[65536];
    while (true) {
        const zip_int64_t got = zip_fread(f, buf, sizeof buf);
        if (got < 0) throw ZipError(std::string(zip_file_strerror(f)) + ": " + n);
        if (got == 0) break;
        // libzip does not enforce the declared size, so count what really comes out.
        if (out.size() + static_cast<std::size_t>(got) > cap_) throw ZipError("entry too large when inflated: " + n);
        if (past_total(out.size() + static_cast<std::size_t>(got))) throw total_error();
        out.append(buf, static_cast<std::size_t>(got));
    }
    // Only a fully read entry is counted; a read that throws part way adds nothing to inflated_.
    inflated_ += out.size();
    return out;
}

std::optional<std::string> ZipArchive::read_if_present(std::string_view name) const {
    if (!has(name)) return std::nullopt;
    return read(name);
}

}  // namespace orvanta
