#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvanta {

// Base of every error the core raises on purpose; each carries one user-facing message.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A message of a run over several files names its file: prefixed unless it already holds the path.
inline std::string naming_file(std::string_view file, std::string_view message) {
    if (message.find(file) != std::string_view::npos) return std::string(message);
    return std::string(file) + ": " + std::string(message);
}

class TextReadError : public Error {
public:
    using Error::Error;
};

class WordReadError : public Error {
public:
    using Error::Error;
};

class PdfReadError : public Error {
public:
    using Error::Error;
};

class ExcelReadError : public Error {
public:
    using Error::Error;
};

// The caller cancelled a read before it finished; not a fault of the file.
class ReadCancelledError : public Error {
public:
    using Error::Error;
};

class RuleLoadError : public Error {
public:
    using Error::Error;
};

// A report file could not be written.
class ReportWriteError : public Error {
public:
    using Error::Error;
};

}  // namespace orvanta
