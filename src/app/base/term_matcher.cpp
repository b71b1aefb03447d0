#include "app/base/term_matcher.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>

#include "app/base/regex.hpp"

namespace orvanta {

namespace {

// Tiers of full rows: states this deep or shallower get one, as long as the rows stay within so
// many entries. A text mostly walks through the first bytes of terms, so those steps are one table
// read; the deeper states, where a walk stays less often, keep only their children. The rows made
// with the matcher are few, so that a short text does not wait for (and fault in) a table it barely
// uses; a longer text is walked faster with rows three bytes deep (one kanji), and a text of
// several megabytes with rows two characters deep, each made when the first such text comes.
struct RowTier {
    std::uint32_t depth;
    std::size_t max_entries;
    std::size_t min_text;
};
constexpr RowTier SHALLOW_TIER{2, std::size_t{1} << 17, 0};
constexpr std::array<RowTier, 2> LATER_TIERS{RowTier{3, std::size_t{1} << 17, std::size_t{32} << 10},
                                             RowTier{6, std::size_t{1} << 20, std::size_t{4} << 20}};

// A 16-bit entry holds a state below this (shifted left by one, with the output bit).
constexpr std::uint32_t NARROW_STATES = 0x8000;

// Each step of the automaton waits for the table read of the step before, so one walk uses little
// of what the processor could do at once. A long text is therefore walked in four stretches side
// by side, four independent chains of reads.
constexpr std::size_t LANES = 4;
constexpr std::size_t MIN_LANE_BYTES = 4096;

// Above this many bytes of terms the states would not fit the 31 bits of a table entry; such a list
// is searched for term by term.
constexpr std::size_t MAX_TERM_BYTES = std::size_t{1} << 30;

// A term in the level-by-level making of the trie: its id, the bytes it shares with the term before
// it in byte order (of those still long enough), and the state of its prefix made last.
struct LiveTerm {
    std::uint32_t id;
    std::uint32_t shared;
    std::uint32_t state;
};

// The terms' ids in byte order, each with the bytes it shares with the one before.
std::vector<LiveTerm> sorted_terms(const std::vector<std::string>& terms) {
    std::vector<std::uint32_t> order(terms.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&terms](std::uint32_t a, std::uint32_t b) { return terms[a] < terms[b]; });
    std::vector<LiveTerm> live;
    live.reserve(order.size());
    std::string_view previous;
    for (const std::uint32_t id : order) {
        const std::string& t = terms[id];
        const auto mismatch = std::mismatch(t.begin(), t.end(), previous.begin(), previous.end());
        live.push_back(LiveTerm{id, static_cast<std::uint32_t>(mismatch.first - t.begin()), 0});
        previous = t;
    }
    return live;
}

}  // namespace

TermMatcher::TermMatcher() = default;

TermMatcher::TermMatcher(const std::vector<std::string>& terms) {
    terms_.reserve(terms.size());
    ids_.reserve(terms.size());
    for (const std::string& t : terms) {
        if (t.empty() || ids_.find(t) != ids_.end()) continue;
        terms_.push_back(t);
        ids_.emplace(terms_.back(), static_cast<std::uint32_t>(terms_.size() - 1));
        longest_ = std::max(longest_, t.size());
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

    std::array<bool, 256> used{};
    for (const std::string& t : terms_) {
        for (const char c : t) used[static_cast<unsigned char>(c)] = true;
    }
    classes_ = 1;
    for (std::size_t b = 0; b < 256; ++b) byte_class_[b] = used[b] ? static_cast<std::uint8_t>(classes_++) : 0;
    // 256 used bytes make 257 classes, one more than a byte holds: then every byte has a class of its own.
    if (classes_ > 256) {
        for (std::size_t b = 0; b < 256; ++b) byte_class_[b] = static_cast<std::uint8_t>(b);
        classes_ = 256;
    }

    // The states of depth d are the distinct prefixes of d bytes, made in byte order: numbered so,
    // level after level, they come breadth first and every state's children are consecutive and
    // ordered by byte. Sorted terms with the same prefix are neighbours, so a term opens a new state
    // unless it shares d bytes with the term before it; a term shorter than d leaves the levels.
    std::vector<LiveTerm> live = sorted_terms(terms_);
    first_child_.reserve(term_bytes + 2);
    label_.reserve(term_bytes + 1);
    output_.reserve(term_bytes + 1);
    label_.push_back(0);
    output_.push_back(NONE);
    std::vector<std::uint32_t> depth_end{1};  // the states of each depth or less
    for (std::uint32_t d = 1; !live.empty(); ++d) {
        std::size_t kept = 0;
        std::uint32_t left = NONE;  // the least bytes shared across the terms that left
        for (LiveTerm term : live) {
            const std::string& t = terms_[term.id];
            if (t.size() < d) {
                left = std::min(left, term.shared);
                continue;
            }
            term.shared = std::min(term.shared, left);
            left = NONE;
            if (kept == 0 || term.shared < d) {
                const auto s = static_cast<std::uint32_t>(label_.size());
                // Parents come in order; a state before this one's parent has had all its children.
                while (first_child_.size() <= term.state) first_child_.push_back(s);
                label_.push_back(static_cast<std::uint8_t>(t[d - 1]));
                output_.push_back(NONE);
                term.state = s;
            } else {
                term.state = live[kept - 1].state;
            }
            if (t.size() == d) output_[term.state] = term.id;
            live[kept++] = term;
        }
        live.resize(kept);
        depth_end.push_back(static_cast<std::uint32_t>(label_.size()));
    }
    const auto n = static_cast<std::uint32_t>(label_.size());
    while (first_child_.size() <= n) first_child_.push_back(n);

    const auto tier_states = [&](const RowTier& tier) {
        const std::uint32_t deep_enough = depth_end[std::min<std::size_t>(tier.depth, depth_end.size() - 1)];
        return static_cast<std::uint32_t>(std::min<std::size_t>(deep_enough, tier.max_entries / classes_));
    };
    rows_.states = tier_states(SHALLOW_TIER);
    for (std::size_t k = 0; k < later_.size(); ++k) {
        later_[k].states = tier_states(LATER_TIERS[k]);
        later_[k].min_text = LATER_TIERS[k].min_text;
    }
    states_ = n;

    fail_.resize(n);
    first_output_.resize(n);
    dict_link_.resize(n);
    if (first_child_[rows_.states] <= NARROW_STATES) {
        rows_.narrow = std::make_unique_for_overwrite<std::uint16_t[]>(std::size_t{rows_.states} * classes_);
        link_states(rows_.narrow.get());
    } else {
        rows_.wide = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t{rows_.states} * classes_);
        link_states(rows_.wide.get());
    }
}

template <typename Entry>
void TermMatcher::link_states(Entry* rows) {
    // Breadth first, so the failure target of a state (always shallower) is complete before the
    // state itself, and so are the rows of the shallow states the failure targets are found with.
    const RowView<Entry> view{rows, rows_.states};
    fail_[0] = 0;
    first_output_[0] = NONE;
    dict_link_[0] = NONE;
    fill_row(rows, 0, false);
    std::uint32_t parent = 0;  // the state whose children include s; parents come in order
    for (std::uint32_t s = 1; s < states_; ++s) {
        while (first_child_[parent + 1] <= s) ++parent;
        fail_[s] = parent == 0 ? 0 : next(view, fail_[parent], label_[s]) >> 1;
        dict_link_[s] = first_output_[fail_[s]];
        first_output_[s] = output_[s] != NONE ? s : dict_link_[s];
        if (s < rows_.states) fill_row(rows, s, false);
    }
    // The low bit of every row entry, now that every state's outputs are known.
    const std::size_t entries = std::size_t{rows_.states} * classes_;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t v = rows[i];
        rows[i] = static_cast<Entry>((v & ~1u) | (first_output_[v >> 1] != NONE ? 1u : 0u));
    }
}

template <typename Entry>
void TermMatcher::fill_row(Entry* rows, std::uint32_t s, bool output_bits) const {
    // The row of a state is its failure target's row (a shallower state's, filled before), then
    // its own children. Without `output_bits` the entries' low bits stay clear.
    Entry* row = rows + std::size_t{s} * classes_;
    if (s == 0) {
        std::fill_n(row, classes_, Entry{0});
    } else {
        std::copy_n(rows + std::size_t{fail_[s]} * classes_, classes_, row);
    }
    for (std::uint32_t c = first_child_[s]; c < first_child_[s + 1]; ++c) {
        row[byte_class_[label_[c]]] = static_cast<Entry>(c << 1 | (output_bits && first_output_[c] != NONE ? 1u : 0u));
    }
}

TermMatcher::Rows TermMatcher::make_rows(std::uint32_t states) const {
    Rows made;
    made.states = states;
    const std::size_t entries = std::size_t{states} * classes_;
    if (first_child_[states] <= NARROW_STATES) {
        made.narrow = std::make_unique_for_overwrite<std::uint16_t[]>(entries);
        for (std::uint32_t s = 0; s < states; ++s) fill_row(made.narrow.get(), s, true);
    } else {
        made.wide = std::make_unique_for_overwrite<std::uint32_t[]>(entries);
        for (std::uint32_t s = 0; s < states; ++s) fill_row(made.wide.get(), s, true);
    }
    return made;
}

const TermMatcher::Rows& TermMatcher::rows_for(std::size_t text_size) const {
    // The largest tier the text is long enough for.
    for (auto it = later_.rbegin(); it != later_.rend(); ++it) {
        const LaterRows& later = *it;
        if (text_size < later.min_text || later.states <= rows_.states) continue;
        std::call_once(later.once, [this, &later] { later.rows = make_rows(later.states); });
        return later.rows;
    }
    return rows_;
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

template <typename Entry>
void TermMatcher::find_in_lanes(std::string_view text, RowView<Entry> rows, Found& found) const {
    // Lane k reports the matches ending in its stretch [from[k], end[k]). It starts `longest_` bytes
    // earlier, in the start state: every state of the automaton stands for at most the last
    // `longest_` bytes read, so by its first byte the lane is in the state a walk from the text's
    // start would be in.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t stretch = text.size() / LANES;
    std::array<std::size_t, LANES> pos{}, end{}, from{};
    std::array<Found, LANES> lane_found;
    for (std::size_t k = 0; k < LANES; ++k) {
        from[k] = k * stretch;
        end[k] = k + 1 == LANES ? text.size() : (k + 1) * stretch;
        pos[k] = from[k] > longest_ ? from[k] - longest_ : 0;
        lane_found[k].reserve(stretch / 32);
    }
    auto emit = [&](std::size_t k, std::uint32_t state, std::size_t i) {
        // `i` is the offset just after the byte read.
        if (i <= from[k]) return;
        for (std::uint32_t s = first_output_[state]; s != NONE; s = dict_link_[s]) {
            const std::uint32_t id = output_[s];
            lane_found[k].emplace_back(id, static_cast<std::uint32_t>(i - terms_[id].size()));
        }
    };
    // The side-by-side walk keeps every lane's state in a local so that the compiler holds them in
    // registers; the lanes then finish one by one.
    static_assert(LANES == 4);
    std::size_t common = text.size();
    for (std::size_t k = 0; k < LANES; ++k) common = std::min(common, end[k] - pos[k]);
    const unsigned char* b0 = bytes + pos[0];
    const unsigned char* b1 = bytes + pos[1];
    const unsigned char* b2 = bytes + pos[2];
    const unsigned char* b3 = bytes + pos[3];
    std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t n = 0; n < common; ++n) {
        const std::uint32_t v0 = next(rows, s0, b0[n]);
        const std::uint32_t v1 = next(rows, s1, b1[n]);
        const std::uint32_t v2 = next(rows, s2, b2[n]);
        const std::uint32_t v3 = next(rows, s3, b3[n]);
        s0 = v0 >> 1;
        s1 = v1 >> 1;
        s2 = v2 >> 1;
        s3 = v3 >> 1;
        if ((v0 | v1 | v2 | v3) & 1u) {
            if (v0 & 1u) emit(0, s0, pos[0] + n + 1);
            if (v1 & 1u) emit(1, s1, pos[1] + n + 1);
            if (v2 & 1u) emit(2, s2, pos[2] + n + 1);
            if (v3 & 1u) emit(3, s3, pos[3] + n + 1);
        }
    }
    const std::array<std::uint32_t, LANES> state{s0, s1, s2, s3};
    for (std::size_t k = 0; k < LANES; ++k) {
        std::uint32_t s = state[k];
        for (std::size_t i = pos[k] + common; i < end[k]; ++i) {
            const std::uint32_t v = next(rows, s, bytes[i]);
            s = v >> 1;
            if (v & 1u) emit(k, s, i + 1);
        }
    }
    std::size_t total = 0;
    for (const Found& f : lane_found) total += f.size();
    found.reserve(total);
    for (const Found& f : lane_found) found.insert(found.end(), f.begin(), f.end());
}

TermHits TermMatcher::scan(std::string_view text, bool text_is_utf8) const {
    TermHits hits(*this, text, text_is_utf8);
    if (terms_.empty() || text.size() > std::numeric_limits<std::uint32_t>::max()) return hits;
    Found found;
    if (states_ > 0 && text.size() >= LANES * MIN_LANE_BYTES) {
        with_rows(rows_for(text.size()), [&](auto rows) { find_in_lanes(text, rows, found); });
    } else {
        for_each_match(text, [&](std::size_t id, std::size_t start) {
            found.emplace_back(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(start));
        });
    }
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
    // A term the scan does not hold (or a text too long to scan) is searched for.
    if (id == TermMatcher::npos || begin_.empty()) return find_mark(text_.substr(0, to), term, from);
    if (from > to) return npos;
    const auto first = starts_.begin() + static_cast<std::ptrdiff_t>(begin_[id]);
    const auto last = starts_.begin() + static_cast<std::ptrdiff_t>(begin_[id + 1]);
    const auto it = std::lower_bound(first, last, from);
    return it == last || *it + term.size() > to ? npos : *it;
}

}  // namespace orvanta
