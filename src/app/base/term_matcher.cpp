#include "app/base/term_matcher.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>

namespace orvanta {

namespace {

// States this deep or shallower get a full row, as long as the rows stay within this many
// entries. A text mostly walks through the first bytes of terms, so those steps are one table
// read; the deeper states, where a walk seldom stays long, keep only their children.
constexpr std::uint32_t DENSE_DEPTH = 3;
constexpr std::size_t MAX_DENSE_ENTRIES = std::size_t{1} << 17;

// Above this many bytes of terms the states would not fit the 31 bits of a table entry; such a list
// is searched for term by term.
constexpr std::size_t MAX_TERM_BYTES = std::size_t{1} << 30;

}  // namespace

TermMatcher::TermMatcher() = default;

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
    if (terms_.empty()) return;
    std::size_t term_bytes = 0;
    for (const std::string& t : terms_) term_bytes += t.size();
    if (term_bytes > MAX_TERM_BYTES) return;

    // The trie, made from the terms in byte order: each term shares its longest common prefix with
    // the term before it, so its new states hang off the path of that one, and every state's children
    // are made in the order of their bytes. States are numbered here depth first.
    std::vector<std::uint32_t> order(terms_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) { return terms_[a] < terms_[b]; });
    struct TrieState {
        std::uint32_t first_child = NONE;
        std::uint32_t next_sibling = NONE;
        std::uint32_t last_child = NONE;
        std::uint32_t output = NONE;
        std::uint8_t label = 0;
        std::uint8_t depth_capped = 0;
    };
    std::vector<TrieState> trie(1);
    trie.reserve(term_bytes + 1);
    std::vector<std::uint32_t> path{0};  // path[d]: the state after the first d bytes of the last term
    std::string_view previous;
    std::array<bool, 256> used{};
    for (const std::uint32_t id : order) {
        const std::string& t = terms_[id];
        std::size_t common = 0;
        while (common < t.size() && common < previous.size() && t[common] == previous[common]) ++common;
        path.resize(common + 1);
        for (std::size_t d = common; d < t.size(); ++d) {
            const auto s = static_cast<std::uint32_t>(trie.size());
            const std::uint32_t parent = path[d];
            TrieState child;
            child.label = static_cast<std::uint8_t>(t[d]);
            child.depth_capped = static_cast<std::uint8_t>(std::min<std::size_t>(d + 1, 255));
            used[child.label] = true;
            if (trie[parent].last_child == NONE) {
                trie[parent].first_child = s;
            } else {
                trie[trie[parent].last_child].next_sibling = s;
            }
            trie[parent].last_child = s;
            trie.push_back(child);
            path.push_back(s);
        }
        trie[path.back()].output = id;
        previous = t;
    }

    classes_ = 1;
    for (std::size_t b = 0; b < 256; ++b) byte_class_[b] = used[b] ? static_cast<std::uint8_t>(classes_++) : 0;
    // 256 used bytes make 257 classes, one more than a byte holds: then every byte has a class of its own.
    if (classes_ > 256) {
        for (std::size_t b = 0; b < 256; ++b) byte_class_[b] = static_cast<std::uint8_t>(b);
        classes_ = 256;
    }

    // Breadth-first numbering: a state's children become consecutive, ordered by byte.
    const auto n = static_cast<std::uint32_t>(trie.size());
    std::vector<std::uint32_t> queue;  // breadth-first number -> depth-first number
    queue.reserve(n);
    queue.push_back(0);
    first_child_.assign(n + 1, 0);
    for (std::uint32_t head = 0; head < queue.size(); ++head) {
        first_child_[head] = static_cast<std::uint32_t>(queue.size());
        for (std::uint32_t c = trie[queue[head]].first_child; c != NONE; c = trie[c].next_sibling) queue.push_back(c);
    }
    first_child_[n] = n;
    label_.resize(n);
    output_.resize(n);
    std::uint32_t dense = 0;
    for (std::uint32_t s = 0; s < n; ++s) {
        const TrieState& t = trie[queue[s]];
        label_[s] = t.label;
        output_[s] = t.output;
        if (t.depth_capped <= DENSE_DEPTH && std::size_t{s + 1} * classes_ <= MAX_DENSE_ENTRIES) dense = s + 1;
    }
    trie = {};
    queue = {};
    dense_states_ = dense;
    states_ = n;

    // Breadth first, so the failure target of a state (always shallower) is complete before the
    // state itself. A full row starts as its failure target's row, then takes its own children.
    fail_.assign(n, 0);
    first_output_.assign(n, NONE);
    dict_link_.assign(n, NONE);
    dense_.assign(std::size_t{dense_states_} * classes_, 0);
    std::uint32_t parent = 0;  // the state whose children include s; parents come in order
    for (std::uint32_t s = 0; s < n; ++s) {
        if (s > 0) {
            while (first_child_[parent + 1] <= s) ++parent;
            fail_[s] = parent == 0 ? 0 : next(fail_[parent], label_[s]) >> 1;
            dict_link_[s] = first_output_[fail_[s]];
            first_output_[s] = output_[s] != NONE ? s : dict_link_[s];
        }
        if (s < dense_states_) {
            std::uint32_t* row = dense_.data() + std::size_t{s} * classes_;
            if (s > 0) std::copy_n(dense_.data() + std::size_t{fail_[s]} * classes_, classes_, row);
            for (std::uint32_t c = first_child_[s]; c < first_child_[s + 1]; ++c) row[byte_class_[label_[c]]] = c << 1;
        }
    }
    // The low bit of every row entry, now that every state's outputs are known.
    for (std::uint32_t& v : dense_) v = (v & ~1u) | (first_output_[v >> 1] != NONE ? 1u : 0u);
}

std::vector<std::pair<std::size_t, std::size_t>> TermMatcher::matches_one_by_one(std::string_view text) const {
    // (end, -length, id, start) sorts into the order of the automaton.
    std::vector<std::tuple<std::size_t, std::ptrdiff_t, std::size_t, std::size_t>> found;
    for (std::size_t id = 0; id < terms_.size(); ++id) {
        const std::string& t = terms_[id];
        for (std::size_t pos = text.find(t); pos != std::string_view::npos; pos = text.find(t, pos + 1)) {
            found.emplace_back(pos + t.size(), -static_cast<std::ptrdiff_t>(t.size()), id, pos);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::pair<std::size_t, std::size_t>> out;
    out.reserve(found.size());
    for (const auto& [end, neg_length, id, start] : found) out.emplace_back(id, start);
    return out;
}

TermHits TermMatcher::scan(std::string_view text) const {
    TermHits hits(*this, text);
    if (terms_.empty() || text.size() > std::numeric_limits<std::uint32_t>::max()) return hits;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    found.reserve(text.size() / 32);
    for_each_match(text, [&](std::size_t id, std::size_t start) {
        found.emplace_back(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(start));
    });
    // Grouped by term, keeping text order within a term (a counting sort).
    hits.begin_.assign(terms_.size() + 1, 0);
    for (const auto& [id, start] : found) ++hits.begin_[id + 1];
    for (std::size_t i = 1; i < hits.begin_.size(); ++i) hits.begin_[i] += hits.begin_[i - 1];
    std::vector<std::uint32_t> fill(hits.begin_.begin(), hits.begin_.end() - 1);
    hits.starts_.resize(found.size());
    for (const auto& [id, start] : found) hits.starts_[fill[id]++] = start;
    return hits;
}

std::size_t TermHits::find(std::string_view term, std::size_t from) const {
    return find_in(term, from, text_.size());
}

std::size_t TermHits::find_in(std::string_view term, std::size_t from, std::size_t to) const {
    to = std::min(to, text_.size());
    const std::size_t id = matcher_->id_of(term);
    if (id == TermMatcher::npos || begin_.empty()) return text_.substr(0, to).find(term, from);
    if (from > to) return npos;
    const auto first = starts_.begin() + static_cast<std::ptrdiff_t>(begin_[id]);
    const auto last = starts_.begin() + static_cast<std::ptrdiff_t>(begin_[id + 1]);
    const auto it = std::lower_bound(first, last, from);
    return it == last || *it + term.size() > to ? npos : *it;
}

}  // namespace orvanta
