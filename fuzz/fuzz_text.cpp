// Text reader: any bytes as a .txt file, decoded (UTF-8, cp932, Shift_JIS, EUC-JP, else UTF-8
// with U+FFFD) and normalised.

#include "app/analysis/normalizer.hpp"
#include "app/readers/text_reader.hpp"
#include "fuzz_support.hpp"
#include "fuzz_targets.hpp"

namespace orvanta::fuzz {

int fuzz_text(const std::uint8_t* data, std::size_t size) {
    const auto path = write_input("input.txt", data, size);
    return answer_or_refusal([&] { (void)normalize(read_text(path)); });
}

}  // namespace orvanta::fuzz

#ifdef ORVANTA_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orvanta::fuzz::fuzz_text(data, size);
}
#endif
