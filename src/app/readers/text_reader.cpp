#include "app/readers/text_reader.hpp"

#include <fcntl.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "app/base/huge_pages.hpp"
#include "app/base/text_util.hpp"
#include "app/readers/input_file.hpp"
#include "app/readers/reader_limits.hpp"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

// The encodings tried in order; the first that decodes the whole file strictly wins.
// A null converter name means UTF-8, which is checked by hand.
struct CandidateEncoding {
    std::string_view name;
    const char* icu_converter;
    bool drop_bom;
};

// ICU has no pure JIS X 0208 Shift_JIS table: ibm-943_P130-1999 is the JIS-style mapping
// (0x5C to the yen sign) of the same byte set as Windows-31J.
constexpr std::array<CandidateEncoding, 5> TEXT_CANDIDATE_ENCODINGS{{
    {"utf-8-sig", nullptr, true},
    {"utf-8", nullptr, false},
    {"cp932", "windows-31j", false},
    {"shift_jis", "ibm-943_P130-1999", false},
    {"euc-jp", "EUC-JP", false},
}};

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

std::string read_failure(const fs::path& path, std::string_view reason) {
    return "ファイルを読み込めません: " + path.string() + " (" + std::string(reason) + ")";
}

std::string os_reason(int err) {
    if (err == EACCES || err == EPERM) return "アクセスが拒否されました";
    if (err == EISDIR) return "フォルダです";
    if (err == 0) return "読み込みエラー";
    return std::strerror(err);
}

// Closes a descriptor on every way out.
struct FileDescriptor {
    int fd;
    explicit FileDescriptor(int opened) : fd(opened) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The whole file in one buffer, read once, straight into the string sized from the file. A file
// longer than the text limit (and a byte-order mark) cannot decode to less, so it is refused before
// anything is read; one that grows or shrinks meanwhile is read to its actual end.
std::string read_bytes(const fs::path& path, std::size_t text_limit) {
    const std::size_t max_file_bytes = text_limit + UTF8_BOM.size();
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > max_file_bytes) throw TextLimitError(text_limit);

    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throw TextReadError(read_failure(path, os_reason(errno)));
    // One byte more than expected, so that the end of an unchanged file is seen by the same reads.
    // The buffer holds the text through all the steps after: it is advised before its first touch,
    // and a little room is kept (untouched, so it costs no memory) for a composition that grows.
    const std::size_t expected = ec ? std::size_t{1} << 16 : static_cast<std::size_t>(size) + 1;
    std::string bytes;
    bytes.reserve(expected + expected / 64 + 4096);
    advise_huge_pages(bytes.data(), bytes.capacity());
    bytes.resize(expected);
    std::size_t used = 0;
    while (true) {
        if (used == bytes.size()) {
            // The file has grown since its size was taken.
            if (used > max_file_bytes) throw TextLimitError(text_limit);
            bytes.resize(std::min(std::max(bytes.size() * 2, std::size_t{1} << 16), max_file_bytes + 1));
        }
        const ssize_t got = ::read(file.fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw TextReadError(read_failure(path, os_reason(errno)));
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    if (used > max_file_bytes) throw TextLimitError(text_limit);
    bytes.resize(used);
    return bytes;
}

// A strict decode to UTF-8, with the counts that tell a misread EUC-JP file from a cp932 one.
struct Decoded {
    std::string text;
    std::size_t private_use = 0;
    std::size_t halfwidth_kana = 0;
    std::size_t c1_controls = 0;
};

void append_unit(Decoded& d, UChar32 cp) {
    if (cp >= 0xE000 && cp <= 0xF8FF) ++d.private_use;
    if (cp >= 0xFF61 && cp <= 0xFF9F) ++d.halfwidth_kana;
    if (cp >= 0x80 && cp <= 0x9F) ++d.c1_controls;
    append_utf8(d.text, static_cast<char32_t>(cp));
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Decodes with ICU and the STOP callback (the default callback silently substitutes), in
// chunks so that a large file never needs a UTF-16 copy of itself.
std::optional<Decoded> decode_strict(const char* converter, std::string_view bytes, std::size_t text_limit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(converter, &status));
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;

    Decoded out;
    out.text.reserve(bytes.size() + bytes.size() / 2);
    std::array<UChar, 1 << 14> buf;
    const char* src = bytes.data();
    const char* const src_end = src + bytes.size();
    UChar carry = 0;  // a lead surrogate cut off at the end of a chunk
    while (true) {
        UChar* target = buf.data();
        if (carry) *target++ = carry;
        carry = 0;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(conv.get(), &target, buf.data() + buf.size(), &src, src_end, nullptr, true, &status);
        const bool more = status == U_BUFFER_OVERFLOW_ERROR;
        if (U_FAILURE(status) && !more) return std::nullopt;
        const int32_t len = static_cast<int32_t>(target - buf.data());
        int32_t i = 0;
        while (i < len) {
            if (more && i == len - 1 && U16_IS_LEAD(buf[i])) {
                carry = buf[i];
                break;
            }
            UChar32 cp;
            U16_NEXT(buf.data(), i, len, cp);
            append_unit(out, cp);
        }
        // One byte of cp932 can become three of UTF-8.
        if (out.text.size() > text_limit) throw TextLimitError(text_limit);
        if (!more) break;
    }
    return out;
}

// UTF-8 with every ill-formed sequence (its maximal subpart) replaced by U+FFFD.
std::string decode_utf8_replacing(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int64_t n = static_cast<int64_t>(bytes.size());
    int64_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            out.push_back(static_cast<char>(s[i++]));
            continue;
        }
        UChar32 cp;
        U8_NEXT_OR_FFFD(s, i, n, cp);
        append_utf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

// How Japanese-looking the bytes are when read as EUC-JP / as Shift_JIS. Both scores run
// over the raw bytes because only there the JIS level of a kanji is plain: the common
// level-1 kanji score 2, rare level-2 kanji 0, hiragana 3 (the most frequent script of
// running text), katakana 2, punctuation 1, half-width katakana letters 1 a byte, the
// half-width punctuation that EUC-JP lead bytes turn into 0, private-use and odd symbol
// rows below zero.
std::int64_t euc_jp_score(std::string_view bytes) {
    std::int64_t score = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
        } else if (b == 0x8E) {  // SS2 half-width katakana: rare in EUC-JP files
            score -= 1;
            i += 2;
        } else if (b == 0x8F) {  // SS3 JIS X 0212
            score -= 1;
            i += 3;
        } else {
            if (b == 0xA4) {
                score += 3;
            } else if (b == 0xA5) {
                score += 2;
            } else if (b == 0xA1 || b == 0xA3) {
                score += 1;
            } else if (b >= 0xB0 && b <= 0xCF) {
                score += 2;
            } else if (b >= 0xD0 && b <= 0xF4) {
                // level-2 kanji: possible, not telling
            } else {
                score -= 1;
            }
            i += 2;
        }
    }
    return score;
}

// How typical of Japanese text the two-byte Shift_JIS character with lead byte `b` and trail
// byte `t` is.
std::int64_t shift_jis_pair_score(unsigned b, unsigned t) {
    if (b == 0x81) return 1;
    if (b == 0x82) return t >= 0x9F ? 3 : 1;
    if (b == 0x83) return t <= 0x96 ? 2 : -1;
    if (b == 0x87) return 1;  // NEC specials: circled numbers, units
    if (b >= 0x88 && b <= 0x98) {
        // level 1 runs from 889F to 9872, level 2 from 989F
        const bool level1 = (b == 0x88 && t >= 0x9F) || (b > 0x88 && b < 0x98) || (b == 0x98 && t <= 0x72);
        return level1 ? 2 : 0;
    }
    if (b >= 0x99 && b <= 0xEA) return 0;   // level-2 kanji
    if (b >= 0xF0 && b <= 0xF9) return -3;  // user-defined area
    return -1;
}

std::int64_t shift_jis_score(std::string_view bytes) {
    std::int64_t score = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xA1 && b <= 0xDF) {
            if (b >= 0xA6) score += 1;  // a kana letter or sound mark; 0xA1-0xA5 are ｡｢｣､･
            ++i;
            continue;
        }
        const unsigned t = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        score += shift_jis_pair_score(b, t);
        i += 2;
    }
    return score;
}

// Short EUC-JP texts (あいう, 株式会社) also decode strictly as cp932, into half-width
// katakana and private-use garbage. Such a result is kept only when EUC-JP does not read
// the same bytes cleanly and more plausibly.
std::optional<Decoded> euc_jp_instead(std::string_view bytes, const Decoded& shift_jis, std::size_t text_limit) {
    if (shift_jis.private_use == 0 && shift_jis.halfwidth_kana == 0) return std::nullopt;
    if (euc_jp_score(bytes) <= shift_jis_score(bytes)) return std::nullopt;
    auto euc = decode_strict("EUC-JP", bytes, text_limit);
    // C0 controls are not checked: bytes below 0x80 read the same in both encodings.
    if (!euc || euc->c1_controls || euc->private_use || euc->halfwidth_kana) return std::nullopt;
    return euc;
}

std::string decode(std::string bytes, std::size_t text_limit) {
    // Both UTF-8 entries accept exactly the same bytes; check once.
    std::optional<bool> utf8_valid;
    for (const auto& enc : TEXT_CANDIDATE_ENCODINGS) {
        if (!enc.icu_converter) {
            if (!utf8_valid) utf8_valid = is_valid_utf8(bytes);
            if (!*utf8_valid) continue;
            if (enc.drop_bom && bytes.starts_with(UTF8_BOM)) bytes.erase(0, UTF8_BOM.size());
            return bytes;
        }
        auto decoded = decode_strict(enc.icu_converter, bytes, text_limit);
        if (!decoded) continue;
        if (enc.name == "euc-jp") {
            // ICU passes 0x80-0x8D through as C1 controls; strict EUC-JP has none.
            if (decoded->c1_controls) continue;
            return std::move(decoded->text);
        }
        if (auto euc = euc_jp_instead(bytes, *decoded, text_limit)) return std::move(euc->text);
        return std::move(decoded->text);
    }
    return decode_utf8_replacing(bytes);
}

}  // namespace

void check_text_file(const std::filesystem::path& path) {
    const auto problem = input_file_problem(path);
    if (problem == InputFileProblem::missing) throw TextReadError("ファイルが見つかりません: " + path.string());
    if (problem) throw TextReadError(read_failure(path, describe(*problem)));
}

namespace text_reader_detail {

std::string read_text(const std::filesystem::path& path, std::size_t text_limit) {
    check_text_file(path);
    try {
        std::string text = decode(read_bytes(path, text_limit), text_limit);
        if (text.size() > text_limit) throw TextLimitError(text_limit);
        return text;
    } catch (const TextLimitError& e) {
        throw TextReadError(std::string("テキストの読み込みに失敗しました: ") + e.what());
    }
}

}  // namespace text_reader_detail

std::string read_text(const std::filesystem::path& path) {
    return text_reader_detail::read_text(path, MAX_TEXT_FILE_BYTES);
}

}  // namespace orvanta
