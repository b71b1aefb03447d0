#pragma once

// Whether a path names something a reader may open. Only a readable regular file is: a FIFO or
// a device would block the reader or never end, and a folder or a loop of links would fail deep
// inside a library with a misleading message. Nothing is opened here, so nothing can block.

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvanta {

enum class InputFileProblem {
    missing,      // nothing there, or a link to nothing
    link_loop,    // links that lead back to themselves
    folder,       // a directory
    not_regular,  // a FIFO, a socket, a device
    unreadable,   // no permission
};

// nullopt when `path`, links followed, is a regular file this process may read.
std::optional<InputFileProblem> input_file_problem(const std::filesystem::path& path);

// The problem in the readers' words, for their failure messages ("フォルダです"). Every reader
// words a missing file itself, with the path: "ファイルが見つかりません: {path}".
std::string_view describe(InputFileProblem problem);

}  // namespace orvanta
