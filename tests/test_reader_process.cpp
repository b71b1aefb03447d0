/*
 * Reads documents through the separate reader process and compares the results with reading in
 * this process. It then drives a test reader that misbehaves on purpose, checking that crashes,
 * bad answers, memory, CPU and wall-clock limits, cancellation, and a missing or wrong reader or
 * package module each come back as the expected error text. thrown_by turns a call into its
 * exception as "Type: message", or an empty string when nothing is thrown, so every check compares
 * strings. Each case hands the test reader a file that TempDir writes with the mode string as its
 * contents.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/pipeline/engine.hpp"
#include "app/readers/package_module.hpp"
#include "app/readers/reader_child.hpp"
#include "app/readers/reader_process.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::thrown_by;

// What read_any gave: the whole ReadResult, or the error as "Type: message".
struct Outcome {
    std::optional<ReadResult> read;
    std::string error;
};

// Reads one path with in_process set as given. If read_any throws, read stays empty and error
// holds the thrown text; otherwise error is empty.
Outcome read_both_ways(const fs::path& path, bool in_process) {
    Outcome o;
    ReadOptions options;
    options.in_process = in_process;
    o.error = thrown_by([&] { o.read = read_any(path, options); });
    return o;
}

// Errors are compared first, and the ASSERT returns before any dereference when only one side
// read. The extracts are compared with operator==, so a mismatch reports only the message given.
void expect_same(const Outcome& child, const Outcome& here, const fs::path& path) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(child.error, here.error);
    ASSERT_EQ(child.read.has_value(), here.read.has_value());
    if (!here.read) return;
    EXPECT_EQ(child.read->file_type, here.read->file_type);
    EXPECT_EQ(child.read->file_path, here.read->file_path);
    EXPECT_EQ(child.read->text, here.read->text);
    EXPECT_TRUE(child.read->excel == here.read->excel) << "workbook extracts differ";
    EXPECT_TRUE(child.read->pdf == here.read->pdf) << "PDF extracts differ";
}

// Collects the entry names of /proc/self/fd, which are this process's open descriptor numbers,
// into a set so that two snapshots compare directly.
std::set<std::string> open_descriptors() {
    std::set<std::string> fds;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) fds.insert(entry.path().filename().string());
    return fds;
}

// True when no child of this process is left unreaped.
bool no_children_left() {
    int status = 0;
    // waitpid with pid -1 and WNOHANG fails with ECHILD only when no child exists at all. A
    // running child gives 0 and an exited one gives its pid (and is reaped), so both make this
    // false.
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

TEST(ReaderProcess, ReadsEveryFixtureAndSampleAsThisProcessDoes) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(ORVANTA_TEST_FIXTURES)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".docx" || ext == ".xlsx" || ext == ".xlsm" || ext == ".pdf") files.push_back(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(test::source_dir() / "samples")) {
        if (entry.path().extension() != ".md") files.push_back(entry.path());
    }
    std::set<std::string> kinds;
    for (const auto& f : files) {
        const Outcome here = read_both_ways(f, true);
        expect_same(read_both_ways(f, false), here, f);
        // Only successful reads add a kind, so the check below fails if some kind only ever
        // produced errors.
        if (here.read) kinds.insert(here.read->file_type);
    }
    // The comparison covered successful reads of every kind, not only errors.
    EXPECT_EQ(kinds, (std::set<std::string>{"docx", "pdf", "txt", "xlsm", "xlsx"}));
}

// The test reader, told to misbehave: see tests/reader_helper/test_reader.cpp.
ReadOptions test_reader(ReaderLimits limits, std::chrono::milliseconds timeout) {
    // Only the reader path, limits and timeout are set. The limits brace-initialise as
    // address-space bytes, then CPU seconds: {256ULL << 20, 5} is 268435456 bytes and 5 s.
    ReadOptions options;
    options.reader_path = ORVANTA_TEST_READER_PATH;
    options.limits = limits;
    options.timeout = timeout;
    return options;
}

TEST(ReaderProcess, FailuresOfTheProcessBecomeTheReadersError) {
    struct Case {
        std::string mode;
        ReaderKind kind;
        std::string expected;
        // Set for the two memory cases, which are skipped where address_space_limit_supported() is
        // false, since no ceiling could stop the hog there.
        bool needs_address_space_limit = false;
    };
    const std::vector<Case> cases{
        {"crash", ReaderKind::Pdf, "PdfReadError: PDF の読み込みに失敗しました: 読み込み処理が異常終了しました"},
        {"abort", ReaderKind::Word, "WordReadError: docx の読み込みに失敗しました: 読み込み処理が異常終了しました"},
        {"exit", ReaderKind::Excel, "ExcelReadError: Excel の読み込みに失敗しました: 読み込み処理が異常終了しました"},
        {"hog", ReaderKind::Pdf, "PdfReadError: PDF の読み込みに失敗しました: 使用メモリが上限を超えました", true},
        {"hog-abort", ReaderKind::Word, "WordReadError: docx の読み込みに失敗しました: 使用メモリが上限を超えました",
         true},
        {"garbage", ReaderKind::Pdf, "PdfReadError: PDF の読み込みに失敗しました: 読み込み処理の応答が不正です"},
        {"silent", ReaderKind::Word, "WordReadError: docx の読み込みに失敗しました: 読み込み処理の応答が不正です"},
        {"truncated", ReaderKind::Word, "WordReadError: docx の読み込みに失敗しました: 読み込み処理の応答が不正です"},
        {"flood", ReaderKind::Excel,
         "ExcelReadError: Excel の読み込みに失敗しました: 読み込み処理の応答が大きすぎます"},
        {"throw", ReaderKind::Excel, "ExcelReadError: Excel の読み込みに失敗しました: vector too long"},
    };
    const test::TempDir dir;
    // Taken before any case and compared after all ten, so a pipe or other descriptor left open by
    // any failure path shows up.
    const auto descriptors = open_descriptors();
    for (const auto& c : cases) {
        if (c.needs_address_space_limit && !address_space_limit_supported()) continue;
        // Generous limits and a 10 s timeout, so each mode fails for its own reason; only the hog
        // cases are meant to reach the 256 MiB ceiling.
        const ReadOptions options = test_reader({256ULL << 20, 5}, 10s);
        EXPECT_EQ(thrown_by([&] { read_in_reader_process(c.kind, dir.write(c.mode, c.mode), options); }), c.expected)
            << c.mode;
        EXPECT_TRUE(no_children_left()) << c.mode;
    }
    EXPECT_EQ(open_descriptors(), descriptors);
}

// A reader that burns CPU ends at its CPU limit, one that waits (or holds on after its answer) at
// the wall-clock timeout; either way well before the other limit would have ended it.
TEST(ReaderProcess, TimeLimitsEndTheReader) {
    struct Case {
        std::string mode;
        ReadOptions options;
        std::chrono::milliseconds ends_within;
    };
    // spin has a 1 s CPU limit under a 20 s timeout and must end within 4 s, so only the CPU limit
    // can end it. stall and linger get 20 CPU seconds but a 300 ms timeout and must end within 2
    // s. Both limits give the same message.
    const std::vector<Case> cases{
        {"spin", test_reader({256ULL << 20, 1}, 20s), 4s},
        {"stall", test_reader({256ULL << 20, 20}, 300ms), 2s},
        {"linger", test_reader({256ULL << 20, 20}, 300ms), 2s},
    };
    const test::TempDir dir;
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(thrown_by([&] { read_in_reader_process(ReaderKind::Pdf, dir.write(c.mode, c.mode), c.options); }),
                  "PdfReadError: PDF の読み込みに失敗しました: 処理が制限時間を超えました")
            << c.mode;
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.ends_within) << c.mode;
        EXPECT_TRUE(no_children_left()) << c.mode;
    }
}

TEST(ReaderProcess, ReaderStartsWithNothingInheritedAndItsLimitsSet) {
    const test::TempDir dir;
    // A descriptor the program left open to children, as a library of a threaded program may.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // The open must succeed and land above 0, 1 and 2, so its absence from the reader's list shows
    // it was closed in the child.
    ASSERT_GE(leaked, 3);
    const ReadOptions options = test_reader({300ULL << 20, 7}, 10s);
    // In report mode the test reader answers with its open descriptors and its core, CPU and
    // address-space limits. Here 300ULL << 20 is 314572800 bytes and the CPU limit is 7.
    const auto text =
        std::get<std::string>(read_in_reader_process(ReaderKind::Word, dir.write("r", "report"), options));
    ::close(leaked);
    const std::string address_space = address_space_limit_supported() ? std::to_string(300ULL << 20) : "unlimited";
    EXPECT_EQ(text, "fds=0 1 2; core=0; cpu=7; as=" + address_space);
}

TEST(ReaderProcess, CancelStopsTheReaderAtOnce) {
    const test::TempDir dir;
    std::atomic<bool> cancel{false};
    // Default limits and a 30 s timeout, so only the cancel flag can end the stalled reader within
    // the 2 s checked below. The error type is ReadCancelledError, not PdfReadError.
    ReadOptions options = test_reader({}, 30s);
    options.cancel = &cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string error =
        thrown_by([&] { read_in_reader_process(ReaderKind::Pdf, dir.write("s", "stall"), options); });
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(error, "ReadCancelledError: PDF の読み込みを中止しました");
    EXPECT_LT(took, 2s);
    EXPECT_TRUE(no_children_left());
}

TEST(ReaderProcess, AReaderThatCannotRunIsAnInstallationFault) {
    const test::TempDir dir;
    const auto not_executable = dir.write("orvanta-reader", "#!/bin/sh\n");
    const auto old_reader = dir.write("old", "old");
    struct Case {
        fs::path reader;
        std::string expected;
    };
    // Each message ends with the reader path in full-width brackets. The cases are a path that
    // does not exist, a file that cannot be executed, and the test reader, which on the file
    // holding "old" is expected to give the version mismatch.
    const std::vector<Case> cases{
        {dir / "missing", "WordReadError: docx の読み込みに失敗しました: 読み込み用のプログラムが見つかりません（" +
                              (dir / "missing").string() + "）"},
        {not_executable, "WordReadError: docx の読み込みに失敗しました: 読み込み用のプログラムを実行できません（" +
                             not_executable.string() + "）"},
        {ORVANTA_TEST_READER_PATH,
         "WordReadError: docx の読み込みに失敗しました: 読み込み用のプログラムの版が合いません（" +
             std::string(ORVANTA_TEST_READER_PATH) + "）"},
    };
    for (const auto& c : cases) {
        ReadOptions options;
        options.reader_path = c.reader;
        EXPECT_EQ(thrown_by([&] { read_in_reader_process(ReaderKind::Word, old_reader, options); }), c.expected);
    }
}

TEST(ReaderProcess, EnvironmentNamesTheReader) {
    const test::TempDir dir;
    const auto file = dir.write("r.docx", "report");
    // READER_PATH_VARIABLE makes read_any with default options run the test reader. Its
    // report-mode answer, starting with "fds=", shows the child was that reader.
    ASSERT_EQ(::setenv(std::string(READER_PATH_VARIABLE).c_str(), ORVANTA_TEST_READER_PATH, 1), 0);
    const std::string text = read_any(file).text;
    ::unsetenv(std::string(READER_PATH_VARIABLE).c_str());
    EXPECT_TRUE(text.starts_with("fds=0 1 2;")) << text;
    // With the variable unset, the default is orvanta-reader in the directory of the running
    // executable, as /proc/self/exe resolves it.
    EXPECT_EQ(default_reader_path(), fs::read_symlink("/proc/self/exe").parent_path() / "orvanta-reader");
}

// A read in this process loads the package module; one that is missing, no module, or of another
// build is refused with the reader's error naming it, and nothing of it is ever called.
TEST(ReaderProcess, APackageModuleThatCannotServeIsAnInstallationFault) {
    const test::TempDir dir;
    const auto document = dir.write("a.docx", "not read");
    // The literal is split because a hex escape takes every following hex digit, so "\x7fELF"
    // would swallow the E and the F.
    const auto not_a_module = dir.write("garbage.so",
                                        "\x7f"
                                        "ELF but nothing more");
    const auto program = fs::read_symlink("/proc/self/exe");
    const std::string prefix = "WordReadError: docx の読み込みに失敗しました: 読み込み用のモジュール";
    struct Case {
        fs::path module;
        std::string expected;
    };
    // A missing file, a file holding only the ELF magic, a directory, the test program itself and
    // a module of another build, each tried in process as the module path.
    const std::vector<Case> cases{
        {dir / "missing.so", prefix + "が見つかりません（" + (dir / "missing.so").string() + "）"},
        {not_a_module, prefix + "を読み込めません（" + not_a_module.string() + "）"},
        {dir.path(), prefix + "を読み込めません（" + dir.path().string() + "）"},
        // A program is no module, and a module of another build has the entry but not our version.
        {program, prefix + "を読み込めません（" + program.string() + "）"},
        {ORVANTA_TEST_OTHER_MODULE_PATH,
         prefix + "の版が合いません（" + std::string(ORVANTA_TEST_OTHER_MODULE_PATH) + "）"},
    };
    for (const auto& c : cases) {
        ReadOptions options;
        options.in_process = true;
        options.package_module_path = c.module;
        EXPECT_EQ(thrown_by([&] { read_docx_with(document, options); }), c.expected) << c.module;
    }
}

TEST(ReaderProcess, EnvironmentNamesThePackageModule) {
    const test::TempDir dir;
    const auto file = dir.write("r.pdf", "report");
    const std::string variable(PACKAGE_MODULE_PATH_VARIABLE);
    // The variable points at a file that does not exist, so a not-found message naming that file
    // shows the variable was used.
    ASSERT_EQ(::setenv(variable.c_str(), (dir / "elsewhere.so").c_str(), 1), 0);
    ReadOptions options;
    options.in_process = true;
    const std::string error = thrown_by([&] { read_any(file, options); });
    ::unsetenv(variable.c_str());
    EXPECT_EQ(error, "PdfReadError: PDF の読み込みに失敗しました: 読み込み用のモジュールが見つかりません（" +
                         (dir / "elsewhere.so").string() + "）");
    EXPECT_EQ(default_package_module_path(),
              fs::read_symlink("/proc/self/exe").parent_path() / "orvanta-package-readers.so");
}

// A FIFO named .pdf would block whoever opens it: the reader refuses it before opening, and the
// timeout would end it otherwise.
TEST(ReaderProcess, FifoNamedPdfIsRefusedWithoutWaiting) {
    const test::TempDir dir;
    const auto fifo = dir / "waiting.pdf";
    // Created with mode 0600. Opening a FIFO for reading blocks until a writer appears, and none
    // ever does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ReadOptions options;
    // Far above a reader's start-up, even in a sanitizer build on a busy machine: the refusal has
    // to come back, not the timeout's message.
    options.timeout = 10s;
    EXPECT_EQ(thrown_by([&] { read_pdf_with(fifo, options); }),
              "PdfReadError: PDF の読み込みに失敗しました: 通常のファイルではありません");
    EXPECT_TRUE(no_children_left());
}

}  // namespace
}  // namespace orvanta
