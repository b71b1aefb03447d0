#pragma once

// The reader process's side: one request from its command line, one answer on standard output,
// under limits it sets on itself first. orvanta-reader is this with the readers of this layer.

#include <filesystem>
#include <functional>

#include "app/readers/reader_protocol.hpp"

namespace orvanta {

using ReaderFunction = std::function<ReaderOutput(ReaderKind kind, const std::filesystem::path& path)>;

// The readers of this layer: read_docx, read_excel or read_pdf. In the package readers' library
// (package_readers.cpp), with libzip, pugixml and poppler.
ReaderOutput read_with_readers(ReaderKind kind, const std::filesystem::path& path);

// Closes every inherited descriptor above standard error, sets the request's limits, reads with
// `read` and writes the answer (what it returned, or the error it raised). Returns the exit status.
int run_reader_child(int argc, const char* const* argv, const ReaderFunction& read);

// False in a build with AddressSanitizer, whose shadow memory does not fit under an address-space
// limit: there the reader runs with its CPU limit only.
bool address_space_limit_supported();

}  // namespace orvanta
