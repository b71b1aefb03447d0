// One whole determination: any bytes as a .txt document through read_any and determine, with the
// shipped rule set, loaded once per process.

#include "app/pipeline/engine.hpp"
#include "app/rules/rule_loader.hpp"
#include "fuzz_support.hpp"
#include "fuzz_targets.hpp"

#ifndef ORVANTA_FUZZ_RULES_DIR
#define ORVANTA_FUZZ_RULES_DIR "rules"
#endif

namespace orvanta::fuzz {

int fuzz_determination(const std::uint8_t* data, std::size_t size) {
    // Outside the try: a rule set that does not load is a broken build, not an input's fault.
    // No rule cache: a fuzzing run leaves nothing in the user's cache directory.
    static const RuleSet rules = load_rules(std::filesystem::path(ORVANTA_FUZZ_RULES_DIR), std::filesystem::path());
    const auto path = write_input("input.txt", data, size);
    return answer_or_refusal([&] { (void)determine(read_any(path), rules); });
}

}  // namespace orvanta::fuzz

#ifdef ORVANTA_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orvanta::fuzz::fuzz_determination(data, size);
}
#endif
