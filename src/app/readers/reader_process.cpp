#include "app/readers/reader_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/base/errors.hpp"
#include "app/base/file_util.hpp"
#include "app/readers/package_module.hpp"
#include "app/readers/reader_child.hpp"

namespace orvanta {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

constexpr std::string_view TIME_LIMIT = "処理が制限時間を超えました";
constexpr std::string_view MEMORY_LIMIT = "使用メモリが上限を超えました";
constexpr std::string_view CRASHED = "読み込み処理が異常終了しました";
constexpr std::string_view MALFORMED = "読み込み処理の応答が不正です";
constexpr std::string_view TOO_LARGE = "読み込み処理の応答が大きすぎます";

// While a cancel flag is given, the wait looks at it this often.
constexpr milliseconds CANCEL_CHECK_INTERVAL{20};
constexpr std::size_t READ_CHUNK = std::size_t{64} * 1024;
// A reader killed by a signal after touching more than this share of its address-space limit ran
// out of memory: poppler aborts on an allocation it cannot get instead of throwing.
constexpr std::uint64_t MEMORY_EXHAUSTED_DIVISOR = 2;

[[noreturn]] void fail(ReaderKind kind, std::string_view why) {
    throw_reader_failure(kind, std::string(why));
}

std::string os_reason(int errno_value) {
    return std::strerror(errno_value);
}

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

struct ChildExit {
    int status = 0;
    rusage usage{};
    bool reaped_elsewhere = false;  // SIGCHLD ignored by the program: no status to judge by
};

// The running reader: its process and the read end of its standard output. Destroyed while the
// reader still runs, it kills and reaps it, so no path out of a read leaves a zombie or a descriptor.
class ReaderChild {
public:
    ReaderChild(ReaderKind kind, const fs::path& executable, const std::vector<std::string>& arguments) {
        std::array<int, 2> fds{-1, -1};
        if (::pipe2(fds.data(), O_CLOEXEC) != 0) fail(kind, "読み込み処理を開始できません（" + os_reason(errno) + "）");
        UniqueFd read_end(fds[0]);
        const UniqueFd write_end(fds[1]);

        std::vector<std::string> argv_strings{executable.string()};
        argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        argv.reserve(argv_strings.size() + 1);
        for (auto& a : argv_strings) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // The reader starts with no blocked signals and the default action for those that end it,
        // whatever the program set for itself.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int sig : {SIGPIPE, SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT}) {
            sigaddset(&defaults, sig);
        }
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, argv_strings.front().c_str(), &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc == ENOENT || rc == ENOTDIR) {
            fail(kind, "読み込み用のプログラムが見つかりません（" + executable.string() + "）");
        }
        if (rc == EACCES || rc == ENOEXEC || rc == EPERM) {
            fail(kind, "読み込み用のプログラムを実行できません（" + executable.string() + "）");
        }
        if (rc != 0) fail(kind, "読み込み処理を開始できません（" + os_reason(rc) + "）");
        pid_ = pid;
        fd_ = read_end.release();
    }
    ReaderChild(const ReaderChild&) = delete;
    ReaderChild& operator=(const ReaderChild&) = delete;
    ~ReaderChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (fd_ >= 0) ::close(fd_);
    }

    int fd() const { return fd_; }

    // The reader's exit, once it has ended.
    std::optional<ChildExit> poll_exit() {
        ChildExit e;
        const pid_t r = ::wait4(pid_, &e.status, WNOHANG, &e.usage);
        if (r == pid_) {
            pid_ = -1;
            return e;
        }
        if (r < 0 && errno == ECHILD) {
            pid_ = -1;
            e.reaped_elsewhere = true;
            return e;
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

// How long the next wait may last. Throws when the caller cancelled or the time is up; the
// reader is then killed by its destructor on the way out.
int next_wait_ms(ReaderKind kind, const ReadOptions& options, steady_clock::time_point deadline) {
    if (options.cancel != nullptr && options.cancel->load()) {
        throw ReadCancelledError(std::string(reader_name(kind)) + " の読み込みを中止しました");
    }
    const auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) fail(kind, TIME_LIMIT);
    const milliseconds slice = options.cancel != nullptr ? std::min(left, CANCEL_CHECK_INTERVAL) : left;
    return static_cast<int>(std::min<milliseconds::rep>(slice.count(), INT_MAX));
}

// Everything the reader writes until it closes its standard output. The header's declared size
// is checked as soon as it is in, so a reader announcing too much is stopped early.
std::string collect_answer(const ReaderChild& child, ReaderKind kind, const ReadOptions& options,
                           steady_clock::time_point deadline) {
    std::string answer;
    std::uint64_t declared = 0;
    std::vector<char> chunk(READ_CHUNK);
    while (true) {
        pollfd p{child.fd(), POLLIN, 0};
        const int ready = ::poll(&p, 1, next_wait_ms(kind, options, deadline));
        if (ready < 0 && errno != EINTR) fail(kind, "読み込み処理との通信に失敗しました（" + os_reason(errno) + "）");
        if (ready <= 0) continue;
        const ssize_t n = ::read(child.fd(), chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            fail(kind, "読み込み処理との通信に失敗しました（" + os_reason(errno) + "）");
        }
        if (n == 0) return answer;
        if (answer.size() + static_cast<std::size_t>(n) > options.max_answer_bytes) fail(kind, TOO_LARGE);
        answer.append(chunk.data(), static_cast<std::size_t>(n));
        if (declared == 0 && answer.size() >= ANSWER_HEADER_SIZE) {
            try {
                declared = declared_answer_size(answer);
            } catch (const MalformedAnswer&) {
                fail(kind, MALFORMED);
            }
            if (declared > options.max_answer_bytes) fail(kind, TOO_LARGE);
            answer.reserve(static_cast<std::size_t>(declared));
        }
        if (declared != 0 && answer.size() > declared) fail(kind, MALFORMED);
    }
}

// The reader's exit after it closed its output; a reader that lingers counts against the timeout.
ChildExit wait_for_exit(ReaderChild& child, ReaderKind kind, const ReadOptions& options,
                        steady_clock::time_point deadline) {
    auto pause = std::chrono::microseconds(100);
    while (true) {
        if (auto exit = child.poll_exit()) return *exit;
        next_wait_ms(kind, options, deadline);
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, milliseconds(10));
    }
}

double cpu_seconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Throws the reader's error for an exit other than a normal one.
void check_exit(const ChildExit& exit, ReaderKind kind, const ReadOptions& options, const fs::path& executable) {
    if (exit.reaped_elsewhere) return;
    const ReaderLimits& limits = options.limits;
    if (WIFSIGNALED(exit.status)) {
        const int sig = WTERMSIG(exit.status);
        const bool cpu_spent = limits.cpu_seconds > 0 && cpu_seconds(exit.usage) >= limits.cpu_seconds;
        if (sig == SIGXCPU || (sig == SIGKILL && cpu_spent)) fail(kind, TIME_LIMIT);
        // A SIGKILL that no limit of ours sent: the system's out-of-memory killer.
        if (sig == SIGKILL) fail(kind, MEMORY_LIMIT);
        const auto touched = static_cast<std::uint64_t>(std::max<long>(exit.usage.ru_maxrss, 0)) * 1024;
        const bool memory_limited = address_space_limit_supported() && limits.address_space_bytes > 0;
        if (memory_limited && touched >= limits.address_space_bytes / MEMORY_EXHAUSTED_DIVISOR) {
            fail(kind, MEMORY_LIMIT);
        }
        fail(kind, CRASHED);
    }
    const int code = WIFEXITED(exit.status) ? WEXITSTATUS(exit.status) : -1;
    if (code == 0) return;
    if (code == READER_EXIT_OUT_OF_MEMORY) fail(kind, MEMORY_LIMIT);
    if (code == READER_EXIT_BAD_REQUEST) {
        fail(kind, "読み込み用のプログラムの版が合いません（" + executable.string() + "）");
    }
    fail(kind, CRASHED);
}

}  // namespace

fs::path default_reader_path() {
    return companion_path(READER_PATH_VARIABLE, READER_EXECUTABLE);
}

ReaderOutput read_in_reader_process(ReaderKind kind, const fs::path& path, const ReadOptions& options) {
    const fs::path executable = options.reader_path.empty() ? default_reader_path() : options.reader_path;
    const auto deadline = steady_clock::now() + options.timeout;
    ReaderChild child(kind, executable, request_arguments({kind, path, options.limits}));
    try {
        const std::string answer = collect_answer(child, kind, options, deadline);
        check_exit(wait_for_exit(child, kind, options, deadline), kind, options, executable);
        return decode_answer(answer, kind);
    } catch (const MalformedAnswer&) {
        fail(kind, MALFORMED);
    } catch (const std::bad_alloc&) {
        // This process could not hold what the reader sent.
        fail(kind, MEMORY_LIMIT);
    }
}

namespace {

// In this process through the package module, else in a reader process.
ReaderOutput read_with(ReaderKind kind, const fs::path& path, const ReadOptions& options) {
    if (options.in_process) return read_with_package_module(kind, path, options.package_module_path);
    return read_in_reader_process(kind, path, options);
}

}  // namespace

std::string read_docx_with(const fs::path& path, const ReadOptions& options) {
    return std::get<std::string>(read_with(ReaderKind::Word, path, options));
}

ExcelExtract read_excel_with(const fs::path& path, const ReadOptions& options) {
    return std::get<ExcelExtract>(read_with(ReaderKind::Excel, path, options));
}

PdfExtract read_pdf_with(const fs::path& path, const ReadOptions& options) {
    return std::get<PdfExtract>(read_with(ReaderKind::Pdf, path, options));
}

}  // namespace orvanta
