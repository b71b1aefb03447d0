#pragma once

// PCRE2 (UTF + UCP) compiled once; every regular expression of the system goes through here.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

struct RegexMatch {
    // Byte offsets of each group; npos when the group did not take part.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    std::string_view subject;

    std::size_t begin(std::size_t group = 0) const { return groups[group].first; }
    std::size_t end(std::size_t group = 0) const { return groups[group].second; }
    bool matched(std::size_t group) const {
        return group < groups.size() && groups[group].first != std::string_view::npos;
    }
    // The text of a group, empty when it did not take part.
    std::string_view str(std::size_t group = 0) const;
    std::string_view named(std::string_view name) const;

    const class Regex* re = nullptr;
};

// Whether a search has PCRE2 check the subject's UTF-8 first. The check reads from the start
// offset to the end of the subject on every call, so a caller that searches one text many times
// checks it once itself (is_valid_utf8) and passes `skip`. A subject passed with `skip` must be
// valid UTF-8: PCRE2 does not promise anything on one that is not.
enum class Utf8Check { full, skip };

class Regex {
public:
    // Throws std::invalid_argument with PCRE2's message when the pattern does not compile.
    explicit Regex(std::string_view pattern, bool caseless = false);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // First match at or after byte `start`. The subject must be valid UTF-8: invalid bytes, or a
    // start inside a character, throw std::runtime_error, as does a match that backtracks past
    // the match limit.
    std::optional<RegexMatch> search(std::string_view subject, std::size_t start = 0,
                                     Utf8Check check = Utf8Check::full) const;
    // As search, without building a match: the offsets of group 0 and of the groups after it go
    // into `groups` (npos for a group that did not take part). For loops over many matches.
    bool search_into(std::string_view subject, std::size_t start, Utf8Check check,
                     std::span<std::pair<std::size_t, std::size_t>> groups) const;
    // Match anchored at the start of the subject and covering all of it.
    bool full_match(std::string_view subject) const;
    // All non-overlapping matches, left to right.
    std::vector<RegexMatch> find_all(std::string_view subject, Utf8Check check = Utf8Check::full) const;
    // Replaces every match with the result of `fn`.
    template <typename Fn>
    std::string replace_all(std::string_view subject, Fn&& fn) const {
        std::string out;
        std::size_t last = 0;
        for (const auto& m : find_all(subject)) {
            out.append(subject.substr(last, m.begin() - last));
            out += fn(m);
            last = m.end();
        }
        out.append(subject.substr(last));
        return out;
    }

    // False when the subject lacks a plain text every match of the pattern must hold, so that no
    // search can match; true otherwise. Read from the pattern, carefully: a pattern this does not
    // understand (case-insensitive, extended, verbs, \Q…\E) requires nothing.
    bool may_match(std::string_view subject) const;
    // As may_match, with `holds(text)` telling whether the subject holds a plain text, so that a
    // caller with an index of the subject need not search it again.
    template <typename Holds>
    bool may_match_with(Holds&& holds) const {
        const auto& lists = required_texts();
        return std::all_of(lists.begin(), lists.end(), [&holds](const std::vector<std::string>& alternatives) {
            return std::any_of(alternatives.begin(), alternatives.end(),
                               [&holds](const std::string& t) { return holds(std::string_view(t)); });
        });
    }
    // The plain texts of may_match: a match holds one text of each list. Read on the first call.
    const std::vector<std::vector<std::string>>& required_texts() const;

    int group_number(std::string_view name) const;
    const std::string& pattern() const { return pattern_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string pattern_;
};

// Where `mark` next occurs in `text` from byte `from`, or npos. Faster than text.find for Japanese
// words and characters, whose first byte starts most characters of the text.
std::size_t find_mark(std::string_view text, std::string_view mark, std::size_t from);

// The matches find_all gives on `text`, for a pattern whose every match holds one of `marks` (plain
// texts) at a place from which its start follows: `start_of(at)` gives, for a mark found at byte
// `at`, the one start a match holding it there can have (npos for none), rising with `at`.
// `anchored` is the pattern behind \G, so that each search tries that one start of the whole text
// and reads what the search of the whole text reads there. A text without marks costs no search.
// With `first_only`, the search stops at the first match: what search(text) gives.
// `find(mark, from)` may stand in for find_mark(text, mark, from) (an index of the text answers
// faster); it must give the same offsets.
template <typename StartOf, typename FindMark>
std::vector<RegexMatch> find_all_at_marks(const Regex& anchored, std::string_view text,
                                          std::span<const std::string_view> marks, StartOf&& start_of, Utf8Check check,
                                          bool first_only, FindMark&& find) {
    constexpr std::size_t npos = std::string_view::npos;
    std::vector<std::size_t> next(marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) next[i] = find(marks[i], 0);
    std::vector<RegexMatch> out;
    std::size_t pos = 0;  // where the search of the whole text would go on
    while (true) {
        std::size_t k = npos;
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (next[i] != npos && (k == npos || next[i] < next[k])) k = i;
        }
        if (k == npos) break;
        const std::size_t at = next[k];
        next[k] = find(marks[k], at + 1);
        const std::size_t start = start_of(at);
        if (start == npos || start < pos) continue;
        if (auto m = anchored.search(text, start, check)) {
            pos = m->end();
            out.push_back(std::move(*m));
            if (first_only) break;
        }
    }
    return out;
}

template <typename StartOf>
std::vector<RegexMatch> find_all_at_marks(const Regex& anchored, std::string_view text,
                                          std::span<const std::string_view> marks, StartOf&& start_of, Utf8Check check,
                                          bool first_only = false) {
    return find_all_at_marks(anchored, text, marks, start_of, check, first_only,
                             [text](std::string_view mark, std::size_t from) { return find_mark(text, mark, from); });
}

// For the starts of find_all_at_marks. The byte `count` code points before `at`, or npos when
// fewer stand before it.
std::size_t code_points_before(std::string_view text, std::size_t at, std::size_t count);
// Where the run of blanks ending at `at` starts: every character \s matches is a blank here (and a
// few more), no digit is.
std::size_t blanks_before(std::string_view text, std::size_t at);
// Whether the code point before `at` may be one that \d matches (a decimal digit of any script).
bool digit_before(std::string_view text, std::size_t at);

// The plain texts of Regex::required_texts for `pattern`, read without compiling it.
std::vector<std::vector<std::string>> required_texts(std::string_view pattern, bool caseless = false);

// Escapes a literal text for use inside a pattern.
std::string regex_escape(std::string_view literal);

// A pattern compiled once per process and shared by every caller (and thread); throws
// std::invalid_argument as the constructor does, and compiles a broken pattern again on each call.
const Regex& shared_pattern(std::string_view pattern);

// A pattern of the rule files, compiled once per process and shared by every determination (and
// thread). One that does not compile is a fault of the rule data: RuleLoadError naming `key`.
const Regex& rule_pattern(std::string_view key, std::string_view pattern);

}  // namespace orvanta
