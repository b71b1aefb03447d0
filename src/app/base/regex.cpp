#include "app/base/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <map>
#include <mutex>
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

struct Regex::Impl {
    pcre2_code* code = nullptr;
    ~Impl() {
        if (code) pcre2_code_free(code);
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
    pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);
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

// One pcre2_match call. Without PCRE2_NO_UTF_CHECK PCRE2 validates the subject from `start` to
// its end on every call, so loops over one subject validate once and pass the flag afterwards.
std::optional<RegexMatch> match_once(const pcre2_code* code, const Regex* owner, std::string_view subject,
                                     std::size_t start, uint32_t options) {
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    // pcre2_match (not the JIT entry) checks UTF-8 validity; it still runs the JIT code.
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, options, md,
                               match_context());
    std::optional<RegexMatch> result;
    if (rc > 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        const uint32_t pairs = pcre2_get_ovector_count(md);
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
        result = std::move(m);
    } else if (rc != PCRE2_ERROR_NOMATCH) {
        pcre2_match_data_free(md);
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(rc, buf, sizeof buf);
        throw std::runtime_error(std::string("regular expression match failed: ") + reinterpret_cast<const char*>(buf));
    }
    pcre2_match_data_free(md);
    return result;
}

}  // namespace

std::optional<RegexMatch> Regex::search(std::string_view subject, std::size_t start) const {
    if (start > subject.size()) return std::nullopt;
    return match_once(impl_->code, this, subject, start, 0);
}

bool Regex::full_match(std::string_view subject) const {
    // Anchored in the matcher: checking the span of a search would reject "ab" for a|ab, whose
    // first alternative stops early. PCRE2 runs these options without the JIT code.
    return match_once(impl_->code, this, subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED).has_value();
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
    std::vector<RegexMatch> out;
    std::size_t pos = 0;
    // The first call validates the whole subject; later calls skip the check.
    uint32_t options = 0;
    while (pos <= subject.size()) {
        auto m = match_once(impl_->code, this, subject, pos, options);
        options = PCRE2_NO_UTF_CHECK;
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

const Regex& rule_pattern(std::string_view key, std::string_view pattern) {
    // Rule files hold a handful of patterns; entries are never removed, so references stay valid.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Regex>, std::less<>> compiled;
    const std::lock_guard lock(mutex);
    if (auto it = compiled.find(pattern); it != compiled.end()) return *it->second;
    try {
        return *compiled.emplace(std::string(pattern), std::make_unique<Regex>(pattern)).first->second;
    } catch (const std::invalid_argument& e) {
        throw RuleLoadError("ルールの形式が不正です: " + std::string(key) + " の正規表現が不正です: " + e.what());
    }
}

}  // namespace orvanta
