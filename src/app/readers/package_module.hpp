#pragma once

// The Word, workbook and PDF readers as a module loaded on demand (orvanta-package-readers.so). The
// programs read those files in orvanta-reader; only a read in this process (ReadOptions::in_process)
// needs libzip, pugixml and poppler here, and loading them at every start cost more than a short
// determination. The module is looked for as strictly as the reader executable: the path the
// environment names, else beside the running program; never on a search path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/readers/reader_protocol.hpp"

namespace orvanta {

inline constexpr std::string_view PACKAGE_MODULE_FILE = "orvanta-package-readers.so";
// Names the module instead of the one beside the running program (tests, packaging).
inline constexpr std::string_view PACKAGE_MODULE_PATH_VARIABLE = "ORVANTA_PACKAGE_READERS_PATH";
// The one symbol the module exports: a function returning its PackageReaders.
inline constexpr const char* PACKAGE_MODULE_ENTRY = "orvanta_package_readers";

// How a read in the module ended.
enum class PackageReadStatus : std::uint32_t { Read, Failed, OutOfMemory };

// What the module hands to the program. The program calls `read` only when every field it checks
// matches its own build: the extracts cross the boundary as C++ objects, so a module of another
// version or layout must be refused, never called. The two version fields stay first, so that any
// module's can be read.
//
// No exception crosses: orvanta-cli carries its own copy of the C++ runtime while the module uses
// the shared one, and an exception thrown under one runtime cannot be caught under the other. So the
// module catches what its reader raised and hands it over as an error record. The extracts still
// cross as objects: both sides are built by the same compiler (the checks above) and allocate with
// the same malloc.
struct PackageReaders {
    std::uint32_t protocol_version = 0;
    const char* version = "";
    std::size_t output_size = 0;     // sizeof(ReaderOutput)
    std::size_t excel_size = 0;      // sizeof(ExcelExtract)
    std::size_t pdf_size = 0;        // sizeof(PdfExtract)
    std::uint32_t call_version = 0;  // PACKAGE_READ_CALL_VERSION: how `read` is called
    // read_docx, read_excel or read_pdf into `output`; what they raised as an error answer
    // (encode_error_answer) in `error`. Never throws.
    PackageReadStatus (*read)(ReaderKind kind, const std::filesystem::path& path, ReaderOutput& output,
                              std::string& error) noexcept = nullptr;
};

// Changes whenever `read` is called differently: a module built before would pass every other check.
inline constexpr std::uint32_t PACKAGE_READ_CALL_VERSION = 2;

// `read` for the module: runs `reader` and turns what it raises into the status and error record.
PackageReadStatus read_for_program(ReaderOutput (*reader)(ReaderKind, const std::filesystem::path&), ReaderKind kind,
                                   const std::filesystem::path& path, ReaderOutput& output,
                                   std::string& error) noexcept;

using PackageReadersEntry = const PackageReaders* (*)();

// The fields a module of this build has, `read` left empty.
PackageReaders package_readers_of_this_build();

// $ORVANTA_PACKAGE_READERS_PATH, else orvanta-package-readers.so beside the running program.
std::filesystem::path default_package_module_path();

// Reads with the module at `module_path` (the default one when empty), loading it on first use.
// A module that is missing, cannot be loaded or belongs to another build is the reader's own
// error, with a message saying which and naming the module.
ReaderOutput read_with_package_module(ReaderKind kind, const std::filesystem::path& path,
                                      const std::filesystem::path& module_path);

}  // namespace orvanta
