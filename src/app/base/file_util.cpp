/*
 * Writes report files so a target is replaced whole or not at all. AtomicFileWriter makes a
 * temporary file beside the target with mkstemp, write appends pieces through write_all, and
 * commit syncs it, sets its mode, closes it and renames it over the target. Any failure first
 * removes the temporary file through abandon, then throws ReportWriteError joining the path with a
 * reason from describe_io_error. check_save_target is meant to run before this, refusing an input
 * file or a target that is no regular file.
 */
#include "app/base/file_util.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "app/base/errors.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& target, const std::string& why) {
    throw ReportWriteError("ファイルを書き込めませんでした: " + target.string() + ": " + why);
}

// Why an existing target cannot be replaced by a file, or nothing when it is a regular file or absent.
std::optional<std::string> not_replaceable(const fs::path& target) {
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    // A status error, such as a missing parent folder, counts as replaceable; the write itself
    // then reports the real cause.
    if (ec || !fs::exists(st) || fs::is_regular_file(st)) return std::nullopt;
    if (fs::is_directory(st)) return describe_io_error(EISDIR);
    return "通常のファイルではありません";
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // When equivalent answers without error, its answer stands, which also catches hard links to
    // an input.
    if (const bool equivalent = fs::equivalent(a, b, ec); !ec) return equivalent;
    // One of them does not exist yet: compare the paths with links and ".." resolved.
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    // A path that cannot be resolved counts as a different file, so the check lets it pass.
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ec && ca == cb;
}

}  // namespace

std::string describe_io_error(int errno_value) {
    switch (errno_value) {
        case ENOENT:
            return "保存先のフォルダがありません";
        case ENOTDIR:
            return "保存先のパスの途中にフォルダでないものがあります";
        case EACCES:
        case EPERM:
            return "書き込みの権限がありません";
        case ENOSPC:
        case EDQUOT:
            return "ディスクの空き容量が足りません";
        case EFBIG:
            return "ファイルが大きすぎます";
        case EROFS:
            return "読み取り専用の場所です";
        case EISDIR:
            return "同じ名前のフォルダがあります";
        case ENAMETOOLONG:
            return "パスが長すぎます";
        case EIO:
            return "入出力エラーが発生しました";
        default:
            // Any other value falls back to the C library's message.
            return std::strerror(errno_value);
    }
}

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {
    // A bare file name has no parent path; the temporary file then goes in the current folder, so
    // the rename stays within one folder.
    const fs::path dir = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    // A rename would put the file in place of a FIFO or a device node.
    if (const auto why = not_replaceable(target_)) fail(target_, *why);
    // A short name of its own: the target's name may already be as long as the file system allows.
    std::string tmpl = (dir / ".orvanta-tmp-XXXXXX").string();
    // mkstemp rewrites the XXXXXX in tmpl in place, so tmpl holds the real name only after it
    // returns.
    fd_ = mkstemp(tmpl.data());
    if (fd_ < 0) fail(target_, describe_io_error(errno));
    tmp_ = tmpl;
}

AtomicFileWriter::~AtomicFileWriter() {
    abandon();
}

// Both fields are reset, so a later call, such as the destructor's after a failed commit, does
// nothing.
void AtomicFileWriter::abandon() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) {
        std::error_code ignored;
        fs::remove(tmp_, ignored);
        tmp_.clear();
    }
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0) fail(target_, describe_io_error(EBADF));
    if (!write_all(fd_, bytes)) {
        // errno is read before abandon, whose close and remove could change it.
        const std::string why = describe_io_error(errno);
        abandon();
        fail(target_, why);
    }
}

void AtomicFileWriter::commit() {
    if (fd_ < 0) fail(target_, describe_io_error(EBADF));
    // The data reaches disk before it takes the target's name; mkstemp creates the file with mode
    // 0600, so fchmod widens it.
    if (::fsync(fd_) != 0 || ::fchmod(fd_, 0644) != 0) {
        const std::string why = describe_io_error(errno);
        abandon();
        fail(target_, why);
    }
    const int fd = fd_;
    // fd_ is cleared first so abandon after a failed close does not close the descriptor again.
    fd_ = -1;
    if (::close(fd) != 0) {
        const std::string why = describe_io_error(errno);
        abandon();
        fail(target_, why);
    }
    std::error_code ec;
    fs::rename(tmp_, target_, ec);
    if (ec) {
        abandon();
        fail(target_, describe_io_error(ec.value()));
    }
    // Clearing tmp_ keeps the destructor from removing the file that now sits under the target's
    // name.
    tmp_.clear();
}

void write_file_atomic(const fs::path& target, std::string_view content) {
    AtomicFileWriter file(target);
    file.write(content);
    file.commit();
}

void check_save_target(const fs::path& target, const std::vector<fs::path>& inputs) {
    for (const auto& input : inputs) {
        if (same_file(target, input)) fail(target, "入力ファイルと同じファイルです（" + input.string() + "）");
    }
    if (const auto why = not_replaceable(target)) fail(target, *why);
}

std::string file_name_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string lower_extension(const std::filesystem::path& path) {
    return ascii_lower(path.filename().extension().string());
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // An interrupted call is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;  // nothing written and no error: never loop on it
            return false;
        }
        // A short write leaves the rest for the next pass.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::filesystem::path companion_path(std::string_view variable, std::string_view file_name) {
    const std::string name(variable);
    // An empty variable counts as unset.
    if (const char* named = std::getenv(name.c_str()); named != nullptr && *named != '\0') return named;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without /proc the bare name is returned, so it resolves against the working folder.
    if (ec) return std::filesystem::path(file_name);
    return self.parent_path() / file_name;
}

}  // namespace orvanta
