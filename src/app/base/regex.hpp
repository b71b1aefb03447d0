#pragma once

// PCRE2 (UTF + UCP) compiled once; every regular expression of the system goes through here.

#include <cstddef>
#include <memory>
#include <optional>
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
    std::optional<RegexMatch> search(std::string_view subject, std::size_t start = 0) const;
    // Match anchored at the start of the subject and covering all of it.
    bool full_match(std::string_view subject) const;
    // All non-overlapping matches, left to right.
    std::vector<RegexMatch> find_all(std::string_view subject) const;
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

    int group_number(std::string_view name) const;
    const std::string& pattern() const { return pattern_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string pattern_;
};

// Escapes a literal text for use inside a pattern.
std::string regex_escape(std::string_view literal);

// A pattern of the rule files, compiled once per process and shared by every determination (and
// thread). One that does not compile is a fault of the rule data: RuleLoadError naming `key`.
const Regex& rule_pattern(std::string_view key, std::string_view pattern);

}  // namespace orvanta
