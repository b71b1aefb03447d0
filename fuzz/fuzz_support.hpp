#pragma once

// What the fuzz targets share. The readers take paths, so each input is written to a file in a
// folder private to the process (removed when it exits); the file is rewritten for every input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/errors.hpp"

namespace orvanta::fuzz {

// `name` in the process's scratch folder, holding the bytes.
std::filesystem::path write_input(std::string_view name, const std::uint8_t* data, std::size_t size);

// Whether the bytes start as a zip file does ("PK\x03\x04"): such an input is the package itself.
bool looks_like_zip(const std::uint8_t* data, std::size_t size);

// The bytes cut at each NUL into at most `count` pieces (the last keeps any further NULs); fewer
// pieces when there are fewer NULs. Inputs that are no zip carry a package's parts this way, so
// that mutations reach the XML instead of dying in the zip's checksums.
std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size, std::size_t count);

// Writes a zip package of stored entries, (entry name, bytes), as `name` in the scratch folder.
std::filesystem::path write_package(std::string_view name,
                                    const std::vector<std::pair<std::string, std::string_view>>& entries);

// Runs one input; the program's own refusal of it (an orvanta::Error) is an answer, not a fault.
// Anything else escapes to the fuzzing engine. Returns libFuzzer's "input taken".
template <typename Run>
int answer_or_refusal(Run&& run) {
    try {
        std::forward<Run>(run)();
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace orvanta::fuzz
