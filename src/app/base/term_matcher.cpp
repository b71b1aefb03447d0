#include "app/base/term_matcher.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <span>
#include <tuple>

#include "app/base/regex.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// Tiers of full rows: states this deep or shallower get one, as long as the rows stay within so
// many entries. A text mostly walks through the first symbols of terms, so those steps are one
// table read; the deeper states, where a walk stays less often, keep only their children.
struct RowTier {
    std::uint32_t depth;
    std::size_t max_entries;
    std::size_t min_text;
};
struct Tiers {
    RowTier shallow;
    std::array<RowTier, 2> later;
};
// Reading bytes, the rows made with the matcher are few, so that a short text does not wait for
// (and fault in) a table it barely uses; a longer text is walked faster with rows three bytes deep
// (one kanji), and a text of several megabytes with rows two characters deep, each made when the
// first such text comes.
constexpr Tiers BYTE_TIERS{
    RowTier{2, std::size_t{1} << 17, 0},
    {RowTier{3, std::size_t{1} << 17, std::size_t{32} << 10}, RowTier{6, std::size_t{1} << 20, std::size_t{4} << 20}}};
// Reading characters, a row has an entry for every character of the terms: the matcher makes the
// start state's, and a longer text gets rows for the states one character deep, where a walk
// spends most of the steps it does not spend in the start state.
constexpr Tiers CHARACTER_TIERS{RowTier{0, std::size_t{1} << 17, 0},
                                {RowTier{1, std::size_t{1} << 18, std::size_t{32} << 10}, RowTier{0, 0, 0}}};

// A 16-bit entry holds a state below this (shifted left by one, with the output bit).
constexpr std::uint32_t NARROW_STATES = 0x8000;

// Above this many bytes of terms the states would not fit the 31 bits of a table entry; such a list
// is searched for term by term.
constexpr std::size_t MAX_TERM_BYTES = std::size_t{1} << 30;

// Character classes are 16 bits wide; class 0 is taken by every character in no term.
constexpr std::uint32_t MAX_CLASSES = 0x10000;

// The class of a character is read from block_class_: an ASCII character's at its own byte; a two-
// or three-byte character's in the block of 64 its leading bytes select, at its last byte. The
// offsets of the blocks are kept less the 0x80 of that continuation byte, and block 0 (holding no
// term's character) comes after the ASCII classes, so that an offset is never below zero.
constexpr std::size_t BLOCK = 64;
constexpr std::size_t EMPTY_BLOCK = 128;
// A three-byte character's key is (lead << 6) ^ second byte, less THREE_BYTE_BASE: fewer steps than
// masking both bytes, and unique because a continuation byte's top bits are fixed. A two-byte
// character's key follows, by its lead byte.
constexpr std::uint32_t THREE_BYTE_BASE = 0xE0u << 6;
constexpr std::size_t TWO_BYTE_KEYS = 1024;
constexpr std::size_t BLOCK_KEYS = TWO_BYTE_KEYS + 32;

std::size_t three_byte_key(const unsigned char* p) {
    return ((std::uint32_t{p[0]} << 6) ^ p[1]) - THREE_BYTE_BASE;
}
std::size_t two_byte_key(const unsigned char* p) {
    return TWO_BYTE_KEYS + (p[0] & 0x1Fu);
}

// A term in the level-by-level making of the trie: its id, the symbols it shares with the term
// before it in byte order (of those still long enough), and the state of its prefix made last.
struct LiveTerm {
    std::uint32_t id;
    std::uint32_t shared;
    std::uint32_t state;
};

// The terms' ids in byte order, each with the symbols it shares with the one before.
std::vector<LiveTerm> sorted_terms(const std::vector<std::string>& terms, const std::vector<std::uint16_t>& symbols,
                                   const std::vector<std::uint32_t>& begin) {
    std::vector<std::uint32_t> order(terms.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&terms](std::uint32_t a, std::uint32_t b) { return terms[a] < terms[b]; });
    std::vector<LiveTerm> live;
    live.reserve(order.size());
    const auto of = [&](std::uint32_t id) {
        return std::span<const std::uint16_t>(symbols).subspan(begin[id], begin[id + 1] - begin[id]);
    };
    std::span<const std::uint16_t> previous;
    for (const std::uint32_t id : order) {
        const std::span<const std::uint16_t> t = of(id);
        const auto mismatch = std::mismatch(t.begin(), t.end(), previous.begin(), previous.end());
        live.push_back(LiveTerm{id, static_cast<std::uint32_t>(mismatch.first - t.begin()), 0});
        previous = t;
    }
    return live;
}

std::uint32_t four_byte_code_point(const unsigned char* p) {
    return static_cast<std::uint32_t>((p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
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
    }
    build();
}

std::size_t TermMatcher::id_of(std::string_view term) const {
    const auto it = ids_.find(term);
    return it == ids_.end() ? npos : it->second;
}

bool TermMatcher::classify_characters(TermSymbols& out) {
    if (!std::all_of(terms_.begin(), terms_.end(), [](const std::string& t) { return is_valid_utf8(t); })) return false;
    block_at_.assign(BLOCK_KEYS, EMPTY_BLOCK - 0x80);
    block_class_.assign(EMPTY_BLOCK + BLOCK, 0);
    std::uint32_t classes = 1;
    for (const std::string& t : terms_) {
        const auto* p = reinterpret_cast<const unsigned char*>(t.data());
        const auto* const end = p + t.size();
        while (p < end) {
            const unsigned b0 = *p;
            std::uint16_t* slot = nullptr;
            std::size_t length = 1;
            if (b0 < 0x80) {
                slot = &block_class_[b0];
            } else if (b0 < 0xF0) {
                length = b0 >= 0xE0 ? 3 : 2;
                const std::size_t key = length == 3 ? three_byte_key(p) : two_byte_key(p);
                if (block_at_[key] == EMPTY_BLOCK - 0x80) {
                    block_at_[key] = static_cast<std::uint32_t>(block_class_.size() - 0x80);
                    block_class_.resize(block_class_.size() + BLOCK, 0);
                }
                slot = &block_class_[block_at_[key] + p[length - 1]];
            } else {
                length = 4;
                const std::uint32_t cp = four_byte_code_point(p);
                auto it = std::find_if(four_byte_class_.begin(), four_byte_class_.end(),
                                       [cp](const auto& entry) { return entry.first == cp; });
                if (it == four_byte_class_.end()) it = four_byte_class_.insert(it, {cp, 0});
                slot = &it->second;
            }
            if (*slot == 0) {
                if (classes == MAX_CLASSES) break;
                *slot = static_cast<std::uint16_t>(classes++);
            }
            out.symbols.push_back(*slot);
            p += length;
        }
        if (p < end) {
            // More distinct characters than classes: the terms are read byte by byte.
            block_at_.clear();
            block_class_.clear();
            four_byte_class_.clear();
            out.symbols.clear();
            out.begin.assign(1, 0);
            return false;
        }
        out.begin.push_back(static_cast<std::uint32_t>(out.symbols.size()));
    }
    std::sort(four_byte_class_.begin(), four_byte_class_.end());
    classes_ = classes;
    return true;
}

void TermMatcher::classify_bytes(TermSymbols& out) {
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
    for (const std::string& t : terms_) {
        for (const char c : t) out.symbols.push_back(byte_class_[static_cast<unsigned char>(c)]);
        out.begin.push_back(static_cast<std::uint32_t>(out.symbols.size()));
    }
}

std::uint32_t TermMatcher::other_class(const unsigned char* p, const unsigned char* end, std::size_t& length) const {
    const unsigned b0 = *p;
    length = 1;
    if (b0 < 0x80) return block_class_[b0];
    // A lead byte and as many continuation bytes as it announces make one symbol; no well-formed
    // term begins inside it, and a term's character is one exactly when the bytes are the same.
    const std::size_t n = b0 >= 0xF8 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (n == 1 || static_cast<std::size_t>(end - p) < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((p[k] & 0xC0u) != 0x80u) return 0;
    }
    length = n;
    if (n == 2) return block_class_[block_at_[two_byte_key(p)] + p[1]];
    if (n == 3) return block_class_[block_at_[three_byte_key(p)] + p[2]];
    const std::uint32_t cp = four_byte_code_point(p);
    const auto it = std::lower_bound(four_byte_class_.begin(), four_byte_class_.end(),
                                     std::pair<std::uint32_t, std::uint16_t>{cp, 0});
    return it != four_byte_class_.end() && it->first == cp ? it->second : 0;
}

void TermMatcher::build() {
    if (terms_.empty()) return;
    std::size_t term_bytes = 0;
    for (const std::string& t : terms_) term_bytes += t.size();
    if (term_bytes > MAX_TERM_BYTES) return;

    TermSymbols symbols;
    symbols.symbols.reserve(term_bytes);
    symbols.begin.reserve(terms_.size() + 1);
    symbols.begin.push_back(0);
    by_character_ = classify_characters(symbols);
    if (!by_character_) classify_bytes(symbols);
    const auto length = [&](std::uint32_t id) { return symbols.begin[id + 1] - symbols.begin[id]; };

    // The states of depth d are the distinct prefixes of d symbols, made in byte order: numbered so,
    // level after level, they come breadth first and every state's children are consecutive. Sorted
    // terms with the same prefix are neighbours, so a term opens a new state unless it shares d
    // symbols with the term before it; a term shorter than d leaves the levels.
    std::vector<LiveTerm> live = sorted_terms(terms_, symbols.symbols, symbols.begin);
    const std::size_t most_states = symbols.symbols.size() + 1;
    first_child_.reserve(most_states + 1);
    label_.reserve(most_states);
    output_.reserve(most_states);
    label_.push_back(0);
    output_.push_back(NONE);
    std::vector<std::uint32_t> depth_end{1};  // the states of each depth or less
    for (std::uint32_t d = 1; !live.empty(); ++d) {
        std::size_t kept = 0;
        std::uint32_t left = NONE;  // the least symbols shared across the terms that left
        for (LiveTerm term : live) {
            if (length(term.id) < d) {
                left = std::min(left, term.shared);
                continue;
            }
            term.shared = std::min(term.shared, left);
            left = NONE;
            if (kept == 0 || term.shared < d) {
                const auto s = static_cast<std::uint32_t>(label_.size());
                // Parents come in order; a state before this one's parent has had all its children.
                while (first_child_.size() <= term.state) first_child_.push_back(s);
                label_.push_back(symbols.symbols[symbols.begin[term.id] + d - 1]);
                output_.push_back(NONE);
                term.state = s;
            } else {
                term.state = live[kept - 1].state;
            }
            if (length(term.id) == d) output_[term.state] = term.id;
            live[kept++] = term;
        }
        live.resize(kept);
        depth_end.push_back(static_cast<std::uint32_t>(label_.size()));
    }
    const auto n = static_cast<std::uint32_t>(label_.size());
    while (first_child_.size() <= n) first_child_.push_back(n);

    const Tiers& tiers = by_character_ ? CHARACTER_TIERS : BYTE_TIERS;
    const auto tier_states = [&](const RowTier& tier) {
        const std::uint32_t deep_enough = depth_end[std::min<std::size_t>(tier.depth, depth_end.size() - 1)];
        return static_cast<std::uint32_t>(std::min<std::size_t>(deep_enough, tier.max_entries / classes_));
    };
    // The start state always has a row: every fallback ends there.
    rows_.states = std::max(1u, tier_states(tiers.shallow));
    for (std::size_t k = 0; k < later_.size(); ++k) {
        later_[k].states = tier_states(tiers.later[k]);
        later_[k].min_text = tiers.later[k].min_text;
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
        row[label_[c]] = static_cast<Entry>(c << 1 | (output_bits && first_output_[c] != NONE ? 1u : 0u));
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

template <bool Valid, typename Entry, typename OnEnd>
[[gnu::noinline]] void TermMatcher::walk_characters(std::string_view text, RowView<Entry> rows, OnEnd&& on_end) const {
    // Japanese text is mostly three-byte characters: those take the short way, through one block
    // lookup; a text known to be well-formed skips the check of their continuation bytes. The
    // tables are read through locals, which the stores of on_end cannot be taken to change.
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const std::uint32_t* const block_at = block_at_.data();
    const std::uint16_t* const block_class = block_class_.data();
    const std::uint32_t* const first_child = first_child_.data();
    const std::uint16_t* const label = label_.data();
    const std::uint32_t* const fail = fail_.data();
    const std::uint32_t* const first_output = first_output_.data();
    const Entry* const row = rows.next;
    const std::uint32_t row_states = rows.states;
    const std::size_t classes = classes_;
    std::uint32_t state = 0;
    for (const unsigned char* p = begin; p < end;) {
        const unsigned b0 = *p;
        std::uint32_t cls = 0;
        if (b0 < 0x80) {
            cls = block_class[b0];
            ++p;
        } else if ((b0 & 0xF0u) == 0xE0u && (Valid || (end - p >= 3 && ((p[1] ^ 0x80u) | (p[2] ^ 0x80u)) < 0x40u))) {
            cls = block_class[block_at[three_byte_key(p)] + p[2]];
            p += 3;
        } else {
            std::size_t length = 1;
            cls = other_class(p, end, length);
            p += length;
        }
        // A character in no term leads back to the start from any state.
        if (cls == 0) {
            state = 0;
            continue;
        }
        // What next() does, on the locals.
        std::uint32_t v = 0;
        for (std::uint32_t s = state;; s = fail[s]) {
            if (s < row_states) {
                v = row[s * classes + cls];
                break;
            }
            std::uint32_t k = first_child[s];
            const std::uint32_t last = first_child[s + 1];
            while (k < last && label[k] != cls) ++k;
            if (k < last) {
                v = k << 1 | (first_output[k] != NONE ? 1u : 0u);
                break;
            }
        }
        state = v >> 1;
        if (v & 1u) on_end(state, static_cast<std::size_t>(p - begin));
    }
}

template <typename Entry, typename OnEnd>
void TermMatcher::walk_bytes(std::string_view text, RowView<Entry> rows, OnEnd&& on_end) const {
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t v = next(rows, state, byte_class_[static_cast<unsigned char>(text[i])]);
        state = v >> 1;
        if (v & 1u) on_end(state, i + 1);
    }
}

template <typename OnMatch>
void TermMatcher::find_all(std::string_view text, bool text_is_utf8, OnMatch&& on_match) const {
    const auto on_end = [&](std::uint32_t state, std::size_t end) {
        for (std::uint32_t s = first_output_[state]; s != NONE; s = dict_link_[s]) {
            const std::uint32_t id = output_[s];
            on_match(id, end - terms_[id].size());
        }
    };
    const auto walk = [&](auto rows) {
        if (!by_character_) {
            walk_bytes(text, rows, on_end);
        } else if (text_is_utf8) {
            walk_characters<true>(text, rows, on_end);
        } else {
            walk_characters<false>(text, rows, on_end);
        }
    };
    const Rows& rows = rows_for(text.size());
    if (rows.narrow) {
        walk(RowView<std::uint16_t>{rows.narrow.get(), rows.states});
    } else {
        walk(RowView<std::uint32_t>{rows.wide.get(), rows.states});
    }
}

std::vector<std::pair<std::size_t, std::size_t>> TermMatcher::matches(std::string_view text) const {
    if (terms_.empty()) return {};
    if (states_ == 0) return matches_one_by_one(text);
    std::vector<std::pair<std::size_t, std::size_t>> out;
    find_all(text, false, [&](std::uint32_t id, std::size_t start) { out.emplace_back(id, start); });
    return out;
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

TermHits TermMatcher::scan(std::string_view text, bool text_is_utf8) const {
    TermHits hits(*this, text, text_is_utf8);
    if (terms_.empty() || text.size() > std::numeric_limits<std::uint32_t>::max()) return hits;
    Found found;
    if (states_ > 0) {
        found.reserve(text.size() / 32);
        find_all(text, text_is_utf8, [&](std::uint32_t id, std::size_t start) {
            found.emplace_back(id, static_cast<std::uint32_t>(start));
        });
    } else {
        for (const auto& [id, start] : matches_one_by_one(text)) {
            found.emplace_back(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(start));
        }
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
