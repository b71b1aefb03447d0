#pragma once

// The fuzz targets: one input, as bytes, through one reader or through a whole determination.
// Each returns 0. A reader's own refusal (an orvanta::Error) is an expected outcome and is
// swallowed; anything else (another exception, a crash, a sanitizer report) escapes to the caller:
// libFuzzer in the fuzz build, the corpus runner in the normal one.

#include <cstddef>
#include <cstdint>

namespace orvanta::fuzz {

// The bytes as a .txt file: decoding, then normalize().
int fuzz_text(const std::uint8_t* data, std::size_t size);
// The bytes as a .docx file; bytes that are no zip are the package's main parts (see fuzz_support.hpp).
int fuzz_word(const std::uint8_t* data, std::size_t size);
// The bytes as a .xlsx file; bytes that are no zip are the workbook's parts.
int fuzz_workbook(const std::uint8_t* data, std::size_t size);
// The bytes as a .pdf file.
int fuzz_pdf(const std::uint8_t* data, std::size_t size);
// The bytes as a .txt file through read_any and determine, with the shipped rule set.
int fuzz_determination(const std::uint8_t* data, std::size_t size);

}  // namespace orvanta::fuzz
