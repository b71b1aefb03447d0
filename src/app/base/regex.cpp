#include "app/base/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

#include "app/base/errors.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// Bounds backtracking so a pathological text cannot hang a determination.
constexpr uint32_t MATCH_LIMIT = 10'000'000;

struct MatchContext {
    pcre2_match_context* ctx;
    MatchContext() : ctx(pcre2_match_context_create(nullptr)) { pcre2_set_match_limit(ctx, MATCH_LIMIT); }
    ~MatchContext() { pcre2_match_context_free(ctx); }
};

pcre2_match_context* match_context() {
    static thread_local MatchContext mc;
    return mc.ctx;
}

}  // namespace

// The plain texts every match of a pattern holds: one of each list. Only the top level of the
// pattern is read: a run of literal characters (less a quantified last one), and a group of plain
// alternatives that is not quantified; anything else ends a run and gives nothing. A pattern with
// a top-level alternation, case-insensitive or extended parts, verbs or quoting gives no lists.
class RequiredTexts {
public:
    static std::vector<std::vector<std::string>> of(std::string_view pattern, bool caseless) {
        if (caseless) return {};
        RequiredTexts r(pattern);
        if (!r.read()) return {};
        return std::move(r.lists_);
    }

private:
    explicit RequiredTexts(std::string_view p) : p_(p) {}

    static bool is_meta(char c) { return std::string_view("\\[](){}|.^$?*+").find(c) != std::string_view::npos; }
    static bool is_ascii_alnum(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    void flush() {
        if (!run_.empty()) lists_.push_back({run_});
        run_.clear();
    }
    // A quantifier applies to the last character of the run only.
    void drop_last_character() {
        if (run_.empty()) return;
        std::size_t at = run_.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(run_[at]) & 0xC0) == 0x80) --at;
        run_.resize(at);
        flush();
    }
    // Skips a quantifier at i_ if there is one; false for a brace that is not one.
    bool skip_quantifier() {
        if (i_ >= p_.size()) return true;
        const char c = p_[i_];
        if (c == '?' || c == '*' || c == '+') {
            ++i_;
            if (i_ < p_.size() && (p_[i_] == '?' || p_[i_] == '+')) ++i_;
            return true;
        }
        if (c != '{') return true;
        const std::size_t close = p_.find('}', i_);
        if (close == std::string_view::npos) return false;
        for (std::size_t k = i_ + 1; k < close; ++k) {
            if (!(p_[k] >= '0' && p_[k] <= '9') && p_[k] != ',') return false;
        }
        i_ = close + 1;
        if (i_ < p_.size() && (p_[i_] == '?' || p_[i_] == '+')) ++i_;
        return true;
    }
    static bool quantifier_at(std::string_view p, std::size_t at) {
        return at < p.size() && (p[at] == '?' || p[at] == '*' || p[at] == '+' || p[at] == '{');
    }
    // An escape and what may belong to it (\x{…}, \p{…}, \k<…>, digits and letters): all skipped.
    // Only what belongs to the escape: a brace after it may be a quantifier (\d{1,4}), whose
    // comma and digits are no literal text.
    bool skip_escape() {
        if (i_ + 1 >= p_.size() || p_[i_ + 1] == 'Q') return false;
        const char e = p_[i_ + 1];
        i_ += 2;
        const char open = i_ < p_.size() ? p_[i_] : '\0';
        const bool braced = open == '{' && std::string_view("xopPkgN").find(e) != std::string_view::npos;
        const bool named = (open == '<' || open == '\'') && (e == 'k' || e == 'g');
        if (braced || named) {
            const std::size_t close = p_.find(open == '{' ? '}' : open == '<' ? '>' : '\'', i_ + 1);
            if (close == std::string_view::npos) return false;
            i_ = close + 1;
        } else if (e == 'c' || e == 'p' || e == 'P') {
            if (i_ < p_.size()) ++i_;
        } else if (e == 'x') {
            for (int k = 0; k < 2 && i_ < p_.size() && std::isxdigit(static_cast<unsigned char>(p_[i_])); ++k) ++i_;
        } else if (e == 'g' || (e >= '0' && e <= '9')) {
            if (e == 'g' && i_ < p_.size() && (p_[i_] == '+' || p_[i_] == '-')) ++i_;
            while (i_ < p_.size() && p_[i_] >= '0' && p_[i_] <= '9') ++i_;
        }
        return true;
    }
    bool skip_class() {
        ++i_;
        if (i_ < p_.size() && p_[i_] == '^') ++i_;
        if (i_ < p_.size() && p_[i_] == ']') ++i_;
        while (i_ < p_.size() && p_[i_] != ']') {
            if (p_[i_] == '\\') {
                if (i_ + 1 < p_.size() && p_[i_ + 1] == 'Q') return false;
                i_ += 2;
            } else if (p_.substr(i_, 2) == "[:") {
                const std::size_t close = p_.find(":]", i_ + 2);
                if (close == std::string_view::npos) return false;
                i_ = close + 2;
            } else {
                ++i_;
            }
        }
        if (i_ >= p_.size()) return false;
        ++i_;
        return true;
    }
    static bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    // Options at i_ ("(?m)", "(?s:"): false for i, x and n, which change what a literal matches.
    // Sets `alone` and skips them when they stand alone.
    bool read_options(bool& alone) {
        std::size_t k = i_ + 2;
        while (k < p_.size() && p_[k] != ')' && p_[k] != ':') {
            if (p_[k] == 'i' || p_[k] == 'x' || p_[k] == 'n') return false;
            ++k;
        }
        if (k >= p_.size()) return false;
        alone = p_[k] == ')';
        if (alone) i_ = k + 1;
        return true;
    }
    // From the group's content at i_ to just after its ")": false when not closed. `plain` is left
    // true when the content holds literals and bars only.
    bool skip_group_content(bool& plain) {
        int depth = 1;
        while (i_ < p_.size() && depth > 0) {
            const char c = p_[i_];
            if (c == '\\' || c == '[') {
                plain = false;
                if (!(c == '\\' ? skip_escape() : skip_class())) return false;
                continue;
            }
            if (p_.substr(i_, 2) == "(*") return false;
            if (c == '(') ++depth;
            if (c == ')') --depth;
            if (c != '|' && c != ')' && is_meta(c)) plain = false;
            ++i_;
        }
        return depth == 0;
    }
    // The alternatives of a plain group, as one list; none when one is empty (the group may match
    // nothing).
    void take_alternatives(std::string_view inside) {
        std::vector<std::string> alternatives;
        std::size_t from = 0;
        while (true) {
            const std::size_t bar = inside.find('|', from);
            alternatives.emplace_back(inside.substr(from, bar == std::string_view::npos ? bar : bar - from));
            if (alternatives.back().empty()) return;
            if (bar == std::string_view::npos) break;
            from = bar + 1;
        }
        lists_.push_back(std::move(alternatives));
    }
    // A group from its "(" to its ")" and a quantifier after it; false for a verb, a comment, an
    // option that changes what a literal matches, or a group not closed.
    bool read_group() {
        const std::size_t open = i_;
        if (p_.substr(open, 2) == "(*" || p_.substr(open, 3) == "(?#") return false;
        const bool options = p_.substr(open, 2) == "(?" && open + 2 < p_.size() &&
                             (is_ascii_letter(p_[open + 2]) || p_[open + 2] == '-' || p_[open + 2] == '^');
        if (options) {
            bool alone = false;
            if (!read_options(alone)) return false;
            if (alone) return true;
        }
        const bool non_capturing = p_.substr(open, 3) == "(?:";
        bool plain = non_capturing || p_.substr(open, 2) != "(?";
        const std::size_t content = open + (non_capturing ? 3 : 1);
        i_ = content;
        if (!skip_group_content(plain)) return false;
        if (plain && !quantifier_at(p_, i_)) take_alternatives(p_.substr(content, i_ - 1 - content));
        return skip_quantifier();
    }
    bool read() {
        while (i_ < p_.size()) {
            const char c = p_[i_];
            if (c == '|' || c == ')') return false;
            if (c == '\\') {
                flush();
                if (!skip_escape()) return false;
            } else if (c == '[') {
                flush();
                if (!skip_class() || !skip_quantifier()) return false;
            } else if (c == '(') {
                flush();
                if (!read_group()) return false;
            } else if (c == '?' || c == '*' || c == '+' || c == '{') {
                drop_last_character();
                if (!skip_quantifier()) return false;
            } else if (c == '.' || c == '^' || c == '$' || c == ']' || c == '}') {
                flush();
                ++i_;
            } else {
                run_.push_back(c);
                ++i_;
            }
        }
        flush();
        return true;
    }

    std::string_view p_;
    std::size_t i_ = 0;
    std::string run_;
    std::vector<std::vector<std::string>> lists_;
};

namespace {

// Searches of fewer bytes than this run interpreted until the pattern has JIT code: its compilation
// costs as much as interpreting a few thousand bytes, and most patterns only ever meet a file name,
// a line or a label. The JIT code is made once a search is longer, or once the short ones add up.
constexpr std::size_t JIT_SUBJECT_BYTES = 256;
constexpr std::size_t JIT_INTERPRETED_BYTES = 2048;

bool gave_up(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT;
}

}  // namespace

struct Regex::Impl {
    // Never changed once compiled, so that threads may run it while another makes the JIT code.
    pcre2_code* code = nullptr;
    // A copy of `code` with the JIT code, made on the first search that needs it; published in
    // `jit_ready`.
    pcre2_code* jit = nullptr;
    std::once_flag jit_compiled;
    std::atomic<const pcre2_code*> jit_ready{nullptr};
    std::atomic<std::size_t> interpreted_bytes{0};
    uint32_t capture_count = 0;
    bool caseless = false;
    // Read on the first call that needs it: few patterns are ever asked.
    std::once_flag required_read;
    std::vector<std::vector<std::string>> required;
    ~Impl() {
        if (jit) pcre2_code_free(jit);
        if (code) pcre2_code_free(code);
    }
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    const pcre2_code* with_jit() {
        std::call_once(jit_compiled, [this] {
            jit = pcre2_code_copy(code);
            if (!jit) throw std::bad_alloc();
            pcre2_jit_compile(jit, PCRE2_JIT_COMPLETE);
            jit_ready.store(jit, std::memory_order_release);
        });
        return jit;
    }

    // One search from `start`. The interpreter counts towards the match limit differently from the
    // JIT code and may give up where the JIT code does not: an interpreted search that gives up is
    // run again with the JIT code, whose answer stands, as when every search ran it.
    int match(std::string_view subject, std::size_t start, uint32_t options, pcre2_match_data* md) {
        const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
        const std::size_t length = subject.size() - start;
        const pcre2_code* ready = jit_ready.load(std::memory_order_acquire);
        if (!ready && length < JIT_SUBJECT_BYTES &&
            interpreted_bytes.fetch_add(length, std::memory_order_relaxed) + length < JIT_INTERPRETED_BYTES) {
            const int rc = pcre2_match(code, s, subject.size(), start, options, md, match_context());
            if (!gave_up(rc)) return rc;
        }
        return pcre2_match(ready ? ready : with_jit(), s, subject.size(), start, options, md, match_context());
    }
};

Regex::Regex(std::string_view pattern, bool caseless) : impl_(std::make_unique<Impl>()), pattern_(pattern) {
    int err = 0;
    PCRE2_SIZE offset = 0;
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (caseless) options |= PCRE2_CASELESS;
    impl_->code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &err, &offset, nullptr);
    if (!impl_->code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        throw std::invalid_argument("regular expression error at " + std::to_string(offset) + ": " +
                                    reinterpret_cast<const char*>(buf) + ": " + std::string(pattern));
    }
    pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &impl_->capture_count);
    impl_->caseless = caseless;
}

const std::vector<std::vector<std::string>>& Regex::required_texts() const {
    std::call_once(impl_->required_read, [this] { impl_->required = RequiredTexts::of(pattern_, impl_->caseless); });
    return impl_->required;
}

bool Regex::may_match(std::string_view subject) const {
    return may_match_with([subject](std::string_view t) { return find_mark(subject, t, 0) != std::string_view::npos; });
}

std::vector<std::vector<std::string>> required_texts(std::string_view pattern, bool caseless) {
    return RequiredTexts::of(pattern, caseless);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::string_view RegexMatch::str(std::size_t group) const {
    if (!matched(group)) return {};
    return subject.substr(groups[group].first, groups[group].second - groups[group].first);
}

std::string_view RegexMatch::named(std::string_view name) const {
    if (!re) return {};
    const int n = re->group_number(name);
    return n < 0 ? std::string_view{} : str(static_cast<std::size_t>(n));
}

int Regex::group_number(std::string_view name) const {
    const std::string n(name);
    return pcre2_substring_number_from_name(impl_->code, reinterpret_cast<PCRE2_SPTR>(n.c_str()));
}

namespace {

// Match data for one search at a time on this thread, grown to the most groups asked for so far,
// instead of one allocation per search.
class MatchData {
public:
    MatchData() = default;
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    ~MatchData() {
        if (md_) pcre2_match_data_free(md_);
    }
    pcre2_match_data* with_pairs(uint32_t pairs) {
        if (!md_ || pcre2_get_ovector_count(md_) < pairs) {
            if (md_) pcre2_match_data_free(md_);
            md_ = pcre2_match_data_create(pairs, nullptr);
            if (!md_) throw std::bad_alloc();
        }
        return md_;
    }

private:
    pcre2_match_data* md_ = nullptr;
};

void throw_match_error(int rc) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(rc, buf, sizeof buf);
    throw std::runtime_error(std::string("regular expression match failed: ") + reinterpret_cast<const char*>(buf));
}

// The match of a pcre2_match call that gave `rc`; nothing when none matched.
std::optional<RegexMatch> match_of(int rc, pcre2_match_data* md, uint32_t pairs, const Regex* owner,
                                   std::string_view subject) {
    if (rc > 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        RegexMatch m;
        m.subject = subject;
        m.re = owner;
        m.groups.reserve(pairs);
        for (uint32_t i = 0; i < pairs; ++i) {
            const std::size_t at = std::size_t{2} * i;
            if (static_cast<int>(i) < rc && ov[at] != PCRE2_UNSET) {
                m.groups.emplace_back(ov[at], ov[at + 1]);
            } else {
                m.groups.emplace_back(std::string_view::npos, std::string_view::npos);
            }
        }
        return m;
    }
    if (rc != PCRE2_ERROR_NOMATCH) throw_match_error(rc);
    return std::nullopt;
}

MatchData& thread_match_data() {
    static thread_local MatchData match_data;
    return match_data;
}

uint32_t utf_options(Utf8Check check) {
    return check == Utf8Check::skip ? PCRE2_NO_UTF_CHECK : 0;
}

}  // namespace

// Without PCRE2_NO_UTF_CHECK PCRE2 validates the subject from `start` to its end on every call, so
// loops over one subject validate once and pass the flag afterwards.
std::optional<RegexMatch> Regex::search(std::string_view subject, std::size_t start, Utf8Check check) const {
    if (start > subject.size()) return std::nullopt;
    const uint32_t pairs = impl_->capture_count + 1;
    pcre2_match_data* md = thread_match_data().with_pairs(pairs);
    return match_of(impl_->match(subject, start, utf_options(check), md), md, pairs, this, subject);
}

bool Regex::search_into(std::string_view subject, std::size_t start, Utf8Check check,
                        std::span<std::pair<std::size_t, std::size_t>> groups) const {
    if (start > subject.size()) return false;
    const uint32_t pairs = impl_->capture_count + 1;
    pcre2_match_data* md = thread_match_data().with_pairs(pairs);
    const int rc = impl_->match(subject, start, utf_options(check), md);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc <= 0) throw_match_error(rc);
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::size_t at = std::size_t{2} * i;
        if (i < pairs && static_cast<int>(i) < rc && ov[at] != PCRE2_UNSET) {
            groups[i] = {ov[at], ov[at + 1]};
        } else {
            groups[i] = {std::string_view::npos, std::string_view::npos};
        }
    }
    return true;
}

bool Regex::full_match(std::string_view subject) const {
    // Anchored in the matcher: checking the span of a search would reject "ab" for a|ab, whose
    // first alternative stops early. PCRE2 runs these options without the JIT code, so none is made.
    const uint32_t pairs = impl_->capture_count + 1;
    pcre2_match_data* md = thread_match_data().with_pairs(pairs);
    const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                               PCRE2_ANCHORED | PCRE2_ENDANCHORED, md, match_context());
    return match_of(rc, md, pairs, this, subject).has_value();
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject, Utf8Check check) const {
    std::vector<RegexMatch> out;
    std::size_t pos = 0;
    // The first call validates the whole subject (unless the caller did); later calls skip the check.
    Utf8Check pass = check;
    while (pos <= subject.size()) {
        auto m = search(subject, pos, pass);
        pass = Utf8Check::skip;
        if (!m) break;
        const std::size_t b = m->begin();
        const std::size_t e = m->end();
        out.push_back(std::move(*m));
        if (e == b) {
            // Empty match: step one code point, not one byte.
            if (e >= subject.size()) break;
            std::size_t p = e;
            next_cp(subject, p);
            pos = p;
        } else {
            pos = e;
        }
    }
    return out;
}

namespace {

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The code point that ends at `at` (> 0), and where it starts.
char32_t cp_before(std::string_view text, std::size_t at, std::size_t& start) {
    start = at - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    std::size_t p = start;
    return next_cp(text, p);
}

}  // namespace

std::size_t find_mark(std::string_view text, std::string_view mark, std::size_t from) {
    constexpr std::size_t ONE_CHARACTER = 4;
    if (from > text.size() || mark.empty()) return text.find(mark, from);
    if (mark.size() <= ONE_CHARACTER) {
        // One character: memchr for its last byte. A kanji's lead byte is that of thousands of
        // others and stands every few bytes of a Japanese text; its last byte is far rarer.
        const std::size_t before_last = mark.size() - 1;
        for (std::size_t at = from + before_last; at < text.size(); ++at) {
            const void* found = std::memchr(text.data() + at, mark.back(), text.size() - at);
            if (!found) break;
            at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
            if (text.compare(at - before_last, before_last, mark.substr(0, before_last)) == 0) return at - before_last;
        }
        return std::string_view::npos;
    }
    const void* found = ::memmem(text.data() + from, text.size() - from, mark.data(), mark.size());
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

std::size_t code_points_before(std::string_view text, std::size_t at, std::size_t count) {
    for (; count > 0; --count) {
        if (at == 0) return std::string_view::npos;
        --at;
        while (at > 0 && is_continuation(text[at])) --at;
    }
    return at;
}

std::size_t blanks_before(std::string_view text, std::size_t at) {
    // \s with UCP: tab to carriage return and the separators (Z); ICU's white space holds them all.
    while (at > 0) {
        std::size_t start = 0;
        const auto c = static_cast<UChar32>(cp_before(text, at, start));
        const auto type = u_charType(c);
        if (!u_isUWhiteSpace(c) && type != U_SPACE_SEPARATOR && type != U_LINE_SEPARATOR &&
            type != U_PARAGRAPH_SEPARATOR) {
            break;
        }
        at = start;
    }
    return at;
}

bool digit_before(std::string_view text, std::size_t at) {
    if (at == 0) return false;
    const auto last = static_cast<unsigned char>(text[at - 1]);
    if (last < 0x80) return last >= '0' && last <= '9';
    std::size_t start = 0;
    return u_charType(static_cast<UChar32>(cp_before(text, at, start))) == U_DECIMAL_DIGIT_NUMBER;
}

std::string regex_escape(std::string_view literal) {
    std::string out;
    for (char c : literal) {
        switch (c) {
            case '\\':
            case '^':
            case '$':
            case '.':
            case '|':
            case '?':
            case '*':
            case '+':
            case '(':
            case ')':
            case '[':
            case ']':
            case '{':
            case '}':
            case '/':
            case '-':
                out.push_back('\\');
                [[fallthrough]];
            default:
                out.push_back(c);
        }
    }
    return out;
}

const Regex& shared_pattern(std::string_view pattern) {
    // A handful of patterns; entries are never removed, so references stay valid.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Regex>, std::less<>> compiled;
    const std::lock_guard lock(mutex);
    if (auto it = compiled.find(pattern); it != compiled.end()) return *it->second;
    return *compiled.emplace(std::string(pattern), std::make_unique<Regex>(pattern)).first->second;
}

const Regex& rule_pattern(std::string_view key, std::string_view pattern) {
    try {
        return shared_pattern(pattern);
    } catch (const std::invalid_argument& e) {
        throw RuleLoadError("ルールの形式が不正です: " + std::string(key) + " の正規表現が不正です: " + e.what());
    }
}

}  // namespace orvanta
