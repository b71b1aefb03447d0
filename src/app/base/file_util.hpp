#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// Writes `content` to a temporary file in the target's directory and renames it over the
// target, so a reader never sees a half-written file and a failed write leaves the old one.
// Throws ReportWriteError with a message naming the path; an existing target that is no regular
// file (a folder, a FIFO, a device) is refused, never replaced.
void write_file_atomic(const std::filesystem::path& target, std::string_view content);

// write_file_atomic for content that comes in pieces (a long batch, one result after another):
// the pieces go to the temporary file as they come, commit() renames it over the target, and a
// writer destroyed without commit() removes it. Errors as write_file_atomic's.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    void abandon() noexcept;

    std::filesystem::path target_;
    std::filesystem::path tmp_;
    int fd_ = -1;
};

// Checks a save target before anything is read or written: refuses one of `inputs` (the same file
// after resolving links and "..", or a hard link to it) and anything that exists and is no regular
// file. A new path or another regular file passes; a path that cannot be written is left to the
// write itself to report. Throws ReportWriteError naming the target (and the input it would replace).
void check_save_target(const std::filesystem::path& target, const std::vector<std::filesystem::path>& inputs);

// The file name's extension with its dot, ASCII letters in lower case ("Report.PDF" -> ".pdf").
std::string lower_extension(const std::filesystem::path& path);

// The last component of a stored path ("/a/b/c.txt" -> "c.txt"); trailing separators are ignored.
std::string file_name_of(std::string_view path);

// The user-facing reason for an I/O failure with this errno value, in Japanese.
std::string describe_io_error(int errno_value);

// Writes every byte to `fd`, resuming after interruptions; false (errno set) when the write fails.
bool write_all(int fd, std::string_view bytes);

// A file that ships beside the program: the path the environment variable `variable` names when
// it is set and not empty, else `file_name` in the running program's folder.
std::filesystem::path companion_path(std::string_view variable, std::string_view file_name);

}  // namespace orvanta
