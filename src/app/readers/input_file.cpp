/*
 * Sorts a path into one reader problem from a stat that follows links, then an access check, and
 * gives `describe`'s wording for each problem.
 */
#include "app/readers/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvanta {

std::optional<InputFileProblem> input_file_problem(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ELOOP) return InputFileProblem::link_loop;
        if (errno == EACCES) return InputFileProblem::unreadable;  // a folder on the way is closed
        return InputFileProblem::missing;
    }
    if (S_ISDIR(st.st_mode)) return InputFileProblem::folder;
    if (!S_ISREG(st.st_mode)) return InputFileProblem::not_regular;
    // AT_EACCESS checks with the effective user and group rather than the real ones, so the answer
    // matches what an open by this process would be allowed.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) return InputFileProblem::unreadable;
    return std::nullopt;
}

std::string_view describe(InputFileProblem problem) {
    switch (problem) {
        case InputFileProblem::missing:
            return "ファイルが見つかりません";
        case InputFileProblem::link_loop:
            return "リンクが循環しています";
        case InputFileProblem::folder:
            return "フォルダです";
        case InputFileProblem::not_regular:
            return "通常のファイルではありません";
        case InputFileProblem::unreadable:
            return "アクセスが拒否されました";
    }
    return {};
}

}  // namespace orvanta
