#include "app/readers/reader_child.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/file_util.hpp"

namespace orvanta {

namespace {

void close_inherited_descriptors() {
    if (::close_range(3, ~0U, 0) == 0) return;
    rlimit files{};
    const rlim_t last =
        ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY ? files.rlim_cur : rlim_t{65536};
    for (rlim_t fd = 3; fd < last; ++fd) ::close(static_cast<int>(fd));
}

// Lowers a limit, never raising what is already in force (a limit the user set stays); a soft
// value of 0 leaves the limit as it is.
void lower_limit(int resource, std::uint64_t soft, std::uint64_t hard) {
    if (soft == 0) return;
    rlimit current{};
    if (::getrlimit(resource, &current) != 0) return;
    const auto at_most = [](std::uint64_t v, rlim_t in_force) {
        return in_force == RLIM_INFINITY ? static_cast<rlim_t>(v) : std::min<rlim_t>(v, in_force);
    };
    const rlimit wanted{at_most(soft, current.rlim_cur), at_most(hard, current.rlim_max)};
    ::setrlimit(resource, &wanted);
}

void set_limits(const ReaderLimits& limits) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // SIGXCPU at the limit; the hard limit one second later kills a reader that survives it.
    lower_limit(RLIMIT_CPU, limits.cpu_seconds, std::uint64_t{limits.cpu_seconds} + 1);
    if (address_space_limit_supported()) {
        lower_limit(RLIMIT_AS, limits.address_space_bytes, limits.address_space_bytes);
    }
}

}  // namespace

bool address_space_limit_supported() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

int run_reader_child(int argc, const char* const* argv, const ReaderFunction& read) {
    close_inherited_descriptors();
    // A reader left behind by a program that died would otherwise wait on a FIFO for ever.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const auto request = parse_request(arguments);
    if (!request) return READER_EXIT_BAD_REQUEST;
    set_limits(request->limits);

    std::string error_answer;
    try {
        const ReaderOutput output = read(request->kind, request->path);
        return write_answer(STDOUT_FILENO, output) ? 0 : READER_EXIT_WRITE_FAILED;
    } catch (const std::bad_alloc&) {
        return READER_EXIT_OUT_OF_MEMORY;
    } catch (const std::exception& e) {
        try {
            error_answer = encode_error_answer(e);
        } catch (const std::bad_alloc&) {
            return READER_EXIT_OUT_OF_MEMORY;
        }
    } catch (...) {
        error_answer = encode_error_answer(std::runtime_error("不明な例外が発生しました"));
    }
    return write_all(STDOUT_FILENO, error_answer) ? 0 : READER_EXIT_WRITE_FAILED;
}

}  // namespace orvanta
