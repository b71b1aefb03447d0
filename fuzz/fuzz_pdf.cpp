// PDF reader: any bytes as a .pdf file, through poppler and the extract's assembly.

#include "app/readers/pdf_reader.hpp"
#include "fuzz_support.hpp"
#include "fuzz_targets.hpp"

namespace orvanta::fuzz {

int fuzz_pdf(const std::uint8_t* data, std::size_t size) {
    const auto path = write_input("input.pdf", data, size);
    return answer_or_refusal([&] { (void)read_pdf(path); });
}

}  // namespace orvanta::fuzz

#ifdef ORVANTA_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orvanta::fuzz::fuzz_pdf(data, size);
}
#endif
