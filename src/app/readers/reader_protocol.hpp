#pragma once

// What the program and its reader process say to each other. The request is the reader's command
// line; the answer is its standard output: a header (magic, version, body length) and one record
// of length-prefixed fields, either what the reader returned or the error it raised.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/readers/excel_reader.hpp"
#include "app/readers/pdf_reader.hpp"

namespace orvanta {

// Raised on both sides whenever the request or the answer changes shape.
inline constexpr std::uint32_t READER_PROTOCOL_VERSION = 1;

enum class ReaderKind : std::uint8_t { Word = 1, Excel = 2, Pdf = 3 };

// What one reader returns: the Word reader's text, a workbook extract or a PDF extract.
using ReaderOutput = std::variant<std::string, ExcelExtract, PdfExtract>;

// The reader process sets these on itself before it opens the file. The address space covers the
// libraries too (about 100 MB); a limit of 0 leaves that resource unlimited.
inline constexpr std::uint64_t READER_ADDRESS_SPACE_LIMIT = 1ULL << 30;
// A hostile file must end within about ten seconds; a real document reads in well under one.
inline constexpr std::uint32_t READER_CPU_SECONDS = 8;

struct ReaderLimits {
    std::uint64_t address_space_bytes = READER_ADDRESS_SPACE_LIMIT;
    std::uint32_t cpu_seconds = READER_CPU_SECONDS;
};

struct ReaderRequest {
    ReaderKind kind = ReaderKind::Word;
    std::filesystem::path path;
    ReaderLimits limits;
};

// The reader's arguments after the program name, and the request they carry (none when they do
// not form one of this version).
std::vector<std::string> request_arguments(const ReaderRequest& request);
std::optional<ReaderRequest> parse_request(const std::vector<std::string>& arguments);

// Exit statuses of the reader besides 0, which means a whole answer was written.
inline constexpr int READER_EXIT_OUT_OF_MEMORY = 3;
inline constexpr int READER_EXIT_BAD_REQUEST = 4;
inline constexpr int READER_EXIT_WRITE_FAILED = 5;

// "docx", "Excel", "PDF": the name each reader's messages begin with.
std::string_view reader_name(ReaderKind kind);
// Throws the reader's own error type with "{name} の読み込みに失敗しました: {detail}".
[[noreturn]] void throw_reader_failure(ReaderKind kind, const std::string& detail);

inline constexpr std::size_t ANSWER_HEADER_SIZE = 16;

std::string encode_answer(const ReaderOutput& output);
// The error as a record of its type and message; an exception of no type of ours is kept as a
// failure of the reader with its message.
std::string encode_error_answer(const std::exception& error);
// Streams the answer to `fd` without a second copy of the extract; false when a write failed.
bool write_answer(int fd, const ReaderOutput& output);

// The bytes are not a well-formed answer to the request.
class MalformedAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The size of the whole answer as its header declares it. Throws MalformedAnswer for a wrong
// magic or version; `header` holds at least ANSWER_HEADER_SIZE bytes.
std::uint64_t declared_answer_size(std::string_view header);

// The reader's output from a complete answer to a request of `kind`. An error record is thrown as
// the error the reader raised; anything else that is not a well-formed answer throws MalformedAnswer.
ReaderOutput decode_answer(std::string_view answer, ReaderKind kind);

}  // namespace orvanta
