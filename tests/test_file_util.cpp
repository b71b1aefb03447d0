/*
 * Exercises the atomic file writer against a real scratch directory: each test builds a tree with
 * TempDir, runs write_file_atomic, AtomicFileWriter or check_save_target on it, then compares the
 * ReportWriteError text and the directory's full listing. write_error turns a call into its
 * message and failed builds the expected one, so each failure case is checked both for its
 * Japanese reason and for leaving no partial or temporary file behind. Some tests change
 * process-wide state (working directory, directory permissions, the file size limit and the
 * SIGXFSZ handler) and restore it in a destructor or before asserting.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/base/errors.hpp"
#include "app/base/file_util.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

// Every name in `dir` with its content ("/" for a directory): a failed write must leave it as it was.
using Listing = std::set<std::pair<std::string, std::string>>;
// Keys are paths relative to `dir`, so listings compare equal whatever the TempDir root is. Being
// a set, the order of iteration does not matter, and a leftover temporary file shows up as an
// extra entry.
Listing listing(const fs::path& dir) {
    Listing out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        out.emplace(fs::relative(e.path(), dir).string(), e.is_directory() ? "/" : read_file(e.path()));
    }
    return out;
}

// Success yields "(no error)" rather than an empty string, so a missing failure is visible in the
// EXPECT output; exceptions of other types propagate and fail the test.
std::string write_error(const fs::path& target, std::string_view content) {
    try {
        write_file_atomic(target, content);
    } catch (const ReportWriteError& e) {
        return e.what();
    }
    return "(no error)";
}

// Expected message format: fixed prefix, the target exactly as passed, then the reason.
// check_save_target failures are checked against the same format.
std::string failed(const fs::path& target, const std::string& why) {
    return "ファイルを書き込めませんでした: " + target.string() + ": " + why;
}

// Several errno values share one reason: EPERM reads like EACCES, and EDQUOT like ENOSPC.
TEST(DescribeIoError, CommonFailuresHaveAJapaneseReason) {
    const std::vector<std::pair<int, std::string>> cases{
        {ENOENT, "保存先のフォルダがありません"},
        {ENOTDIR, "保存先のパスの途中にフォルダでないものがあります"},
        {EACCES, "書き込みの権限がありません"},
        {EPERM, "書き込みの権限がありません"},
        {ENOSPC, "ディスクの空き容量が足りません"},
        {EDQUOT, "ディスクの空き容量が足りません"},
        {EFBIG, "ファイルが大きすぎます"},
        {EROFS, "読み取り専用の場所です"},
        {EISDIR, "同じ名前のフォルダがあります"},
        {ENAMETOOLONG, "パスが長すぎます"},
        {EIO, "入出力エラーが発生しました"},
        // Anything else falls back to the system's text.
        {EXDEV, std::strerror(EXDEV)},
    };
    // The errno value is streamed so that a failing row can be identified.
    for (const auto& [errno_value, text] : cases) EXPECT_EQ(describe_io_error(errno_value), text) << errno_value;
}

// Written in pieces, the file appears whole at commit; a writer dropped before it (a run that
// failed) leaves the old file and no temporary one.
TEST(AtomicFileWriter, PiecesAppearAtCommitAndADroppedWriterLeavesNothing) {
    TempDir dir;
    const auto target = dir / "batch.jsonl";
    // Seed an old file so that both an uncommitted and a committed writer can be told apart from
    // it.
    write_file_atomic(target, "old\n");
    {
        AtomicFileWriter file(target);
        file.write("one\n");
        file.write("two\n");
        // Before commit the target still holds the old content, so the pieces are going somewhere
        // else.
        EXPECT_EQ(read_file(target), "old\n");
    }
    // Exactly one entry after the writer is destroyed without commit: the old file survives and no
    // temporary file is left.
    EXPECT_EQ(listing(dir.path()), (Listing{{"batch.jsonl", "old\n"}}));
    AtomicFileWriter file(target);
    file.write("one\n");
    file.write("two\n");
    file.commit();
    EXPECT_EQ(listing(dir.path()), (Listing{{"batch.jsonl", "one\ntwo\n"}}));
}

TEST(WriteFileAtomic, WritesAndReplacesTheWholeFile) {
    TempDir dir;
    const auto target = dir / "報告書.txt";
    write_file_atomic(target, "一回目の長い内容\n");
    EXPECT_EQ(read_file(target), "一回目の長い内容\n");
    // A shorter second write must not keep the tail of the longer first one: the whole file is
    // replaced, not overwritten in place.
    write_file_atomic(target, "短い");
    EXPECT_EQ(read_file(target), "短い");
    write_file_atomic(target, "");
    EXPECT_EQ(read_file(target), "");
    // Masking with perms::all drops the file-type bits; the replaced file is expected to be
    // exactly rw-r--r--.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(listing(dir.path()), (Listing{{"報告書.txt", ""}}));
}

TEST(WriteFileAtomic, BareFileNameGoesToTheWorkingDirectory) {
    TempDir dir;
    // Changes the process's working directory for one scope and restores it in the destructor,
    // even if the write throws.
    struct WorkingDirectory {
        fs::path before = fs::current_path();
        explicit WorkingDirectory(const fs::path& to) { fs::current_path(to); }
        ~WorkingDirectory() { fs::current_path(before); }
    };
    {
        const WorkingDirectory in(dir.path());
        // No parent component, so the file must land in the current directory and the temporary
        // file beside it.
        write_file_atomic("report.txt", "x");
    }
    EXPECT_EQ(listing(dir.path()), (Listing{{"report.txt", "x"}}));
}

// A name as long as the file system allows is a valid target; the temporary file beside it
// must not need a longer one.
TEST(WriteFileAtomic, NameAtTheFileSystemLimitIsWritten) {
    TempDir dir;
    // The longest name this file system accepts in the directory, e.g. 255.
    const long name_max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(name_max, 8);
    // With 255 this is 251 'n's plus ".txt", exactly 255 characters; the check above keeps the
    // repeat count positive.
    const auto target = dir / (std::string(static_cast<std::size_t>(name_max) - 4, 'n') + ".txt");
    EXPECT_EQ(write_error(target, "内容"), "(no error)");
    EXPECT_EQ(read_file(target), "内容");
    // A single entry shows the temporary file was renamed or removed, not left beside the target.
    EXPECT_EQ(listing(dir.path()).size(), 1u);
}

TEST(WriteFileAtomic, FailuresNameThePathAndLeaveTheDirectoryAsItWas) {
    TempDir dir;
    dir.write("案件/旧報告書.txt", "前回の報告\n");
    dir.write("案件/メモ", "ファイル");
    fs::create_directories(dir / "案件/報告書.txt");
    const long name_max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    const std::vector<std::pair<fs::path, std::string>> cases{
        {dir / "案件/無い/報告書.txt", "保存先のフォルダがありません"},
        {dir / "案件/メモ/報告書.txt", "保存先のパスの途中にフォルダでないものがあります"},
        {dir / "案件/報告書.txt", "同じ名前のフォルダがあります"},
        {dir / "案件" / std::string(static_cast<std::size_t>(name_max) + 1, 'n'), "パスが長すぎます"},
    };
    // Taken once; every failing case must leave this same tree, including the directory that
    // blocks the third case.
    const auto before = listing(dir.path());
    for (const auto& [target, why] : cases) {
        EXPECT_EQ(write_error(target, "新しい報告\n"), failed(target, why));
        EXPECT_EQ(listing(dir.path()), before) << target;
    }
}

// A rename would put the report in the place of a FIFO or a device node: refused, left as it was.
TEST(WriteFileAtomic, TargetThatIsNoRegularFileIsRefused) {
    TempDir dir;
    const auto fifo = dir / "report.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO in the scratch directory and a system character device; both must be refused before
    // anything is renamed over them.
    for (const fs::path& target : {fifo, fs::path("/dev/null")}) {
        EXPECT_EQ(write_error(target, "新しい報告\n"), failed(target, "通常のファイルではありません"));
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Only the FIFO remains in the directory: no temporary file was created for the refused write.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(CheckSaveTarget, RefusesAnInputAndWhatIsNoFilePassesTheRest) {
    TempDir dir;
    const auto input = dir.write("契約書.txt", "本文");
    const auto other = dir.write("前回の報告.txt", "前回");
    fs::create_symlink(input, dir / "link.txt");
    fs::create_symlink(dir / "missing.txt", dir / "dangling.txt");
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // One input does not exist on disk, so a match must also work by path and not only by file
    // identity.
    const std::vector<fs::path> inputs{dir / "missing.docx", input};
    // The message names the input as listed, not the target as written, so a symlink and a path
    // with ".." report the same text.
    const std::string same = "入力ファイルと同じファイルです（" + input.string() + "）";
    const std::vector<std::pair<fs::path, std::string>> cases{
        {input, same},
        {dir / "link.txt", same},
        {dir / "folder/../契約書.txt", same},
        {dir / "missing.docx", "入力ファイルと同じファイルです（" + (dir / "missing.docx").string() + "）"},
        {dir / "folder", "同じ名前のフォルダがあります"},
        {dir / "fifo", "通常のファイルではありません"},
        {"/dev/null", "通常のファイルではありません"},
        // A new path, another file, a link to nothing yet, or a path the write itself will refuse.
        {dir / "新しい報告.txt", ""},
        {other, ""},
        {dir / "dangling.txt", ""},
        {input / "report.txt", ""},
    };
    for (const auto& [target, why] : cases) {
        std::string message;
        try {
            check_save_target(target, inputs);
        } catch (const ReportWriteError& e) {
            message = e.what();
        }
        // An empty reason means the check must pass without throwing.
        EXPECT_EQ(message, why.empty() ? "" : failed(target, why)) << target;
    }
}

TEST(WriteFileAtomic, UnwritableDirectoryKeepsTheOldFile) {
    TempDir dir;
    const auto target = dir.write("locked/report.txt", "前回の報告\n");
    // Read and search only: the old file can be opened, but nothing can be created or renamed in
    // the directory.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // With privileges that ignore permission bits the directory stays writable; restore it and
    // skip rather than report a false failure.
    if (::access((dir / "locked").c_str(), W_OK) == 0) {
        fs::permissions(dir / "locked", fs::perms::owner_all);
        GTEST_SKIP() << "running with rights that ignore file permissions";
    }
    const std::string message = write_error(target, "新しい報告\n");
    // Write access is restored before any expectation so that TempDir can remove the directory
    // afterwards.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_EQ(message, failed(target, "書き込みの権限がありません"));
    EXPECT_EQ(listing(dir / "locked"), (Listing{{"report.txt", "前回の報告\n"}}));
}

// The file size limit binds root too, so this fails half-way through the temporary file.
TEST(WriteFileAtomic, WriteFailingHalfWayKeepsTheOldFileAndNoTemporary) {
    TempDir dir;
    const auto target = dir.write("report.txt", "前回の報告\n");
    // Lowers the soft limit on file size for one scope and restores the limit and the signal
    // handler in reverse order.
    struct FileSizeLimit {
        rlimit old{};
        sighandler_t old_handler;
        explicit FileSizeLimit(rlim_t bytes) {
            getrlimit(RLIMIT_FSIZE, &old);
            // Ignoring SIGXFSZ makes an over-limit write fail with EFBIG instead of terminating
            // the test process.
            old_handler = signal(SIGXFSZ, SIG_IGN);
            rlimit small = old;
            small.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        ~FileSizeLimit() {
            setrlimit(RLIMIT_FSIZE, &old);
            signal(SIGXFSZ, old_handler);
        }
    };
    std::string message;
    {
        // With a 1024-byte limit the 64 KiB content fails after the first kilobyte of the
        // temporary file.
        const FileSizeLimit limit(1024);
        message = write_error(target, std::string(64 * 1024, 'x'));
    }
    EXPECT_EQ(message, failed(target, "ファイルが大きすぎます"));
    EXPECT_EQ(listing(dir.path()), (Listing{{"report.txt", "前回の報告\n"}}));
}

}  // namespace
}  // namespace orvanta
