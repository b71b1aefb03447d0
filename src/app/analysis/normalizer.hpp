#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta {

// The text every detector reads: NFKC, ASCII width, common kanji numerals, kanji yen amounts
// in digits, no digit-group separators, tidy lines.
std::string normalize(std::string_view text);

// Whether a text is already known to be well-formed UTF-8 (read_text's is: it checks while it
// decodes), so that it is not checked a second time.
enum class Utf8 { unchecked, known_valid };

// normalize for a text handed over: it is composed in its own buffer, so a long document is not
// held twice.
std::string normalize_taken(std::string text, Utf8 utf8 = Utf8::unchecked);

// Compatibility form (NFKC) only; bytes that are not UTF-8 become U+FFFD first.
std::string nfkc(std::string_view text);

// Value of a kanji numeral (old forms allowed, other characters ignored); saturates at the
// largest int64 value when the numeral does not fit.
std::int64_t parse_kansuji(std::string_view s);

// The steps of normalize, in order; exposed for tests only.
namespace normalizer_detail {
std::string to_halfwidth(std::string_view s);
std::string replace_old_forms(std::string_view s);
std::string convert_kansuji_amounts(std::string_view s);
std::string normalize_amount_separators(std::string_view s);
std::string collapse_whitespace(std::string_view s);
// NFKC as ICU gives it, without the quick handling of common characters.
std::string nfkc_by_icu_alone(std::string_view s);
// Whether the composition handles the character without ICU.
bool composes_without_icu(char32_t cp);
}  // namespace normalizer_detail

}  // namespace orvanta
