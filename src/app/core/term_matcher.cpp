/*
 * Finds every occurrence of a fixed set of terms in a text with a multi-pattern automaton. The
 * automaton is a trie with failure links, flattened into one transition table over byte classes.
 * When that table would grow too large, it is not built and the terms can be searched one at a
 * time instead. scan collects the matches and groups their start positions by term id into a
 * TermHits. TermHits::find then answers searches for known terms by binary search, and falls back
 * to a plain text search for other terms.
 */
#include "app/core/term_matcher.hpp"

#include <algorithm>
#include <tuple>

namespace orvanta {

namespace {

// Beyond this many table entries (64 MB) the terms are searched for one by one instead.
constexpr std::size_t MAX_TABLE_ENTRIES = std::size_t{1} << 24;

}  // namespace

TermMatcher::TermMatcher() = default;

// Empty terms and repeats are dropped, and ids are positions in first-seen order: {"ab", "", "ab",
// "c"} gives ab=0 and c=1.
TermMatcher::TermMatcher(const std::vector<std::string>& terms) {
    for (const std::string& t : terms) {
        if (t.empty() || ids_.find(std::string_view(t)) != ids_.end()) continue;
        ids_.emplace(t, static_cast<std::uint32_t>(terms_.size()));
        terms_.push_back(t);
    }
    build();
}

std::size_t TermMatcher::id_of(std::string_view term) const {
    const auto it = ids_.find(term);
    return it == ids_.end() ? npos : it->second;
}

void TermMatcher::build() {
    // With no terms, every table stays empty.
    if (terms_.empty()) return;

    std::array<bool, 256> used{};
    // The root plus one state per term byte is an upper bound on the trie's states.
    std::size_t states_bound = 1;
    for (const std::string& t : terms_) {
        for (const char b : t) used[static_cast<unsigned char>(b)] = true;
        states_bound += t.size();
    }
    std::uint32_t classes = 1;
    std::array<std::uint32_t, 256> byte_class{};
    // Bytes in no term share class 0, and used bytes are numbered from 1 in byte order: terms "ab"
    // and "b" give 'a'=1, 'b'=2 and classes=3.
    for (std::size_t b = 0; b < 256; ++b) byte_class[b] = used[b] ? classes++ : 0;
    // Returning here leaves byte_class_, classes_ and next_ untouched. For example, 100,000 term
    // bytes over 200 classes is 20,000,200 entries, which is above 2^24.
    if (states_bound * classes > MAX_TABLE_ENTRIES) return;
    byte_class_ = byte_class;
    classes_ = classes;

    // The trie; -1 marks a missing edge until the failure links fill it in.
    const std::size_t C = classes_;
    // One row of C entries per state, with the root's row first; edge s*C+class leads out of state
    // s.
    std::vector<std::int64_t> go(C, -1);
    output_.assign(1, NONE);
    for (std::uint32_t id = 0; id < terms_.size(); ++id) {
        std::size_t s = 0;
        for (const char b : terms_[id]) {
            const std::size_t edge = s * C + byte_class_[static_cast<unsigned char>(b)];
            if (go[edge] < 0) {
                go[edge] = static_cast<std::int64_t>(output_.size());
                output_.push_back(NONE);
                go.resize(go.size() + C, -1);
            }
            s = static_cast<std::size_t>(go[edge]);
        }
        // Repeats were dropped in the constructor, so no end state is claimed by two ids.
        output_[s] = id;
    }

    // Breadth first, so the failure target of a state (always shallower) is complete before the
    // state itself: missing edges take the failure target's transition, and a state's outputs
    // continue with those of its failure target.
    const std::size_t n = output_.size();
    std::vector<std::uint32_t> fail(n, 0);
    first_output_.assign(n, NONE);
    dict_link_.assign(n, NONE);
    std::vector<std::uint32_t> queue;
    queue.reserve(n);
    // dict_link_ is the nearest output state on the failure chain. first_output_ is the state
    // itself when it ends a term, else that link. Following first_output_ and then dict_link_
    // therefore visits every term ending at a state.
    auto discover = [&](std::uint32_t v, std::uint32_t f) {
        fail[v] = f;
        dict_link_[v] = first_output_[f];
        first_output_[v] = output_[v] != NONE ? v : dict_link_[v];
        queue.push_back(v);
    };
    // Missing root edges loop back to the root, and each depth-1 state fails to the root.
    for (std::size_t c = 0; c < C; ++c) {
        if (go[c] < 0) {
            go[c] = 0;
        } else {
            discover(static_cast<std::uint32_t>(go[c]), 0);
        }
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t u = queue[head];
        for (std::size_t c = 0; c < C; ++c) {
            // The row of fail[u] is already complete because that state is shallower and was
            // dequeued earlier.
            const std::int64_t f = go[fail[u] * C + c];
            std::int64_t& edge = go[u * C + c];
            if (edge < 0) {
                edge = f;
            } else {
                discover(static_cast<std::uint32_t>(edge), static_cast<std::uint32_t>(f));
            }
        }
    }

    next_.resize(n * C);
    for (std::size_t i = 0; i < n * C; ++i) {
        const auto target = static_cast<std::uint32_t>(go[i]);
        // Each entry stores the target's row offset shifted left once, with the low bit set when
        // some term ends there. Target 5 with 3 classes and an output gives (15<<1)|1 = 31. Since
        // states*classes is at most 2^24, the shift fits in 32 bits.
        next_[i] = (target * classes_) << 1 | (first_output_[target] != NONE ? 1u : 0u);
    }
}

std::vector<std::pair<std::size_t, std::size_t>> TermMatcher::matches_one_by_one(std::string_view text) const {
    // (end, -length, id, start) sorts into the order of the automaton.
    std::vector<std::tuple<std::size_t, std::ptrdiff_t, std::size_t, std::size_t>> found;
    for (std::size_t id = 0; id < terms_.size(); ++id) {
        const std::string& t = terms_[id];
        // Restarting at pos+1 keeps overlapping occurrences, such as "aa" twice in "aaa".
        for (std::size_t pos = text.find(t); pos != std::string_view::npos; pos = text.find(t, pos + 1)) {
            found.emplace_back(pos + t.size(), -static_cast<std::ptrdiff_t>(t.size()), id, pos);
        }
    }
    // For "abc" with terms abc=0 and bc=1, (3,-3,0,0) sorts before (3,-2,1,1), so the longer term
    // comes first at a shared end.
    std::sort(found.begin(), found.end());
    std::vector<std::pair<std::size_t, std::size_t>> out;
    out.reserve(found.size());
    for (const auto& [end, neg_length, id, start] : found) out.emplace_back(id, start);
    return out;
}

TermHits TermMatcher::scan(std::string_view text) const {
    TermHits hits(*this, text);
    // begin_ stays empty here, which makes TermHits::find fall back to the plain text search.
    if (terms_.empty()) return hits;
    std::vector<std::pair<std::uint32_t, std::size_t>> found;
    for_each_match(text, [&](std::size_t id, std::size_t start) {
        found.emplace_back(static_cast<std::uint32_t>(id), start);
    });
    // Grouped by term, keeping text order within a term (a counting sort).
    hits.begin_.assign(terms_.size() + 1, 0);
    // Example with 2 terms and matches (1,0),(0,4),(1,7): the counts give begin_=[0,1,2], the
    // prefix sums give [0,1,3], and starts_ becomes [4,0,7], so term 1 occupies [1,3).
    for (const auto& [id, start] : found) ++hits.begin_[id + 1];
    for (std::size_t i = 1; i < hits.begin_.size(); ++i) hits.begin_[i] += hits.begin_[i - 1];
    // Per-term write cursors, starting at each term's begin_ offset.
    std::vector<std::size_t> fill(hits.begin_.begin(), hits.begin_.end() - 1);
    hits.starts_.resize(found.size());
    for (const auto& [id, start] : found) hits.starts_[fill[id]++] = start;
    return hits;
}

std::size_t TermHits::find(std::string_view term, std::size_t from) const {
    const std::size_t id = matcher_->id_of(term);
    if (id == TermMatcher::npos || begin_.empty()) return text_.find(term, from);
    const auto first = starts_.begin() + static_cast<std::ptrdiff_t>(begin_[id]);
    const auto last = starts_.begin() + static_cast<std::ptrdiff_t>(begin_[id + 1]);
    // The starts within one term are ascending, so lower_bound gives the first start at or after
    // `from`.
    const auto it = std::lower_bound(first, last, from);
    return it == last ? npos : *it;
}

}  // namespace orvanta
