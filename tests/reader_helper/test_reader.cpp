// A reader process for the tests. It takes the reader's request and sets its limits like
// orvanta-reader, then does what the file it is asked to read says, in one word:
//   report     answers a text naming its open descriptors and its limits
//   crash      dies of SIGSEGV              abort      dies of SIGABRT
//   spin       burns CPU for ever           stall      sleeps for ever
//   hog        allocates until operator new throws
//   hog-abort  touches memory until malloc fails, then aborts (as poppler does)
//   linger     closes its output, then sleeps
//   garbage    writes bytes that are no answer          silent     writes nothing
//   truncated  writes half of a good answer             flood      announces a huge answer
//   exit       exits with status 7                      old        rejects the request's version
//   throw      throws an exception of no type of ours

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/readers/reader_child.hpp"

namespace {

using orvanta::ReaderKind;
using orvanta::ReaderOutput;

void write_raw(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

[[noreturn]] void sleep_for_ever() {
    while (true) ::pause();
}

std::string limit_text(int resource) {
    rlimit r{};
    ::getrlimit(resource, &r);
    return r.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(r.rlim_cur);
}

std::string report() {
    std::string fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir != nullptr) {
        std::vector<int> open;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const int fd = std::atoi(entry->d_name);
            if (fd != ::dirfd(dir)) open.push_back(fd);
        }
        ::closedir(dir);
        std::sort(open.begin(), open.end());
        for (const int fd : open) fds += (fds.empty() ? "" : " ") + std::to_string(fd);
    }
    return "fds=" + fds + "; core=" + limit_text(RLIMIT_CORE) + "; cpu=" + limit_text(RLIMIT_CPU) +
           "; as=" + limit_text(RLIMIT_AS);
}

ReaderOutput misbehave(ReaderKind kind, const std::filesystem::path& path) {
    std::string mode;
    std::ifstream(path) >> mode;
    if (mode == "report") return report();
    if (mode == "crash") {
        std::signal(SIGSEGV, SIG_DFL);  // no sanitizer report: the crash is the point
        std::raise(SIGSEGV);
    }
    if (mode == "abort") std::abort();
    if (mode == "spin") {
        volatile unsigned long n = 0;
        while (true) n = n + 1;
    }
    if (mode == "stall") sleep_for_ever();
    if (mode == "hog") {
        std::vector<std::unique_ptr<char[]>> blocks;
        while (true) {
            blocks.push_back(std::make_unique<char[]>(16 << 20));
            std::memset(blocks.back().get(), 1, 16 << 20);
        }
    }
    if (mode == "hog-abort") {
        while (true) {
            void* block = std::malloc(16 << 20);
            if (block == nullptr) std::abort();
            std::memset(block, 1, 16 << 20);
        }
    }
    if (mode == "linger") {
        ::close(STDOUT_FILENO);
        sleep_for_ever();
    }
    if (mode == "garbage") {
        write_raw("this is not an answer from a reader at all");
        std::_Exit(0);
    }
    if (mode == "silent") std::_Exit(0);
    if (mode == "truncated") {
        const std::string answer = orvanta::encode_answer(std::string(1000, 'x'));
        write_raw(std::string_view(answer).substr(0, answer.size() / 2));
        std::_Exit(0);
    }
    if (mode == "flood") {
        std::string header = orvanta::encode_answer(std::string());
        header[15] = '\x7f';  // the body length's top byte: an answer of about 9 EB
        write_raw(header.substr(0, orvanta::ANSWER_HEADER_SIZE));
        std::_Exit(0);
    }
    if (mode == "exit") std::_Exit(7);
    if (mode == "old") std::_Exit(orvanta::READER_EXIT_BAD_REQUEST);
    if (mode == "throw") throw std::length_error("vector too long");
    return orvanta::read_with_readers(kind, path);
}

}  // namespace

int main(int argc, char** argv) {
    return orvanta::run_reader_child(argc, argv, misbehave);
}
