#pragma once

// Reading a Word, workbook or PDF file in a reader process of its own (orvanta-reader), so that a
// hostile file can crash, exhaust or stall only that process. It runs under an address-space and
// a CPU limit and a wall-clock timeout, and can be cancelled; a crash, a limit, a timeout or a
// malformed answer becomes the reader's own error with a message saying which. What comes back is
// what the reader returned in this process would have been, errors included.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/readers/excel_reader.hpp"
#include "app/readers/pdf_reader.hpp"
#include "app/readers/reader_protocol.hpp"

namespace orvanta {

inline constexpr std::string_view READER_EXECUTABLE = "orvanta-reader";
// Names the reader executable instead of the one beside the running program (tests, packaging).
inline constexpr std::string_view READER_PATH_VARIABLE = "ORVANTA_READER_PATH";
inline constexpr std::chrono::milliseconds READER_TIMEOUT{10'000};
// Nothing a reader under its address-space limit can hold is larger.
inline constexpr std::uint64_t MAX_ANSWER_BYTES = READER_ADDRESS_SPACE_LIMIT;

struct ReadOptions {
    // Read in this process, without limits: for tests and benchmarks. The readers come from the
    // package module, loaded on the first such read.
    bool in_process = false;
    // Empty: $ORVANTA_PACKAGE_READERS_PATH, else orvanta-package-readers.so beside the running program.
    std::filesystem::path package_module_path;
    // Empty: $ORVANTA_READER_PATH, else orvanta-reader beside the running program.
    std::filesystem::path reader_path;
    ReaderLimits limits;
    std::chrono::milliseconds timeout = READER_TIMEOUT;
    std::uint64_t max_answer_bytes = MAX_ANSWER_BYTES;
    // Set it (from any thread) to stop waiting: the reader is killed and ReadCancelledError thrown.
    const std::atomic<bool>* cancel = nullptr;
};

// Where the reader executable is looked for when the options name none.
std::filesystem::path default_reader_path();

// Runs the reader of `kind` on `path` in a reader process and returns its output. Throws what the
// reader threw, the reader's error type for a failure of the process, or ReadCancelledError.
ReaderOutput read_in_reader_process(ReaderKind kind, const std::filesystem::path& path, const ReadOptions& options);

// read_docx, read_excel and read_pdf in a reader process, or in this one when options.in_process.
std::string read_docx_with(const std::filesystem::path& path, const ReadOptions& options);
ExcelExtract read_excel_with(const std::filesystem::path& path, const ReadOptions& options);
PdfExtract read_pdf_with(const std::filesystem::path& path, const ReadOptions& options);

}  // namespace orvanta
