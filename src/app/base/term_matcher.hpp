#pragma once

// Many plain terms found in one pass over a text: an Aho–Corasick automaton over the characters of
// the text (over its bytes when some term is not well-formed UTF-8), built once for a fixed list of
// terms. An occurrence found here is exactly what text.find(term) finds, whatever the text holds; a
// detector that looks for hundreds of terms reads a long text once instead of once per term.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvanta {

class TermHits;

class TermMatcher {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Holds no term: every query falls back to a plain search.
    TermMatcher();
    // Empty terms are left out (they never match). A term listed twice is held once; a caller that
    // counts a listed term twice asks for it twice.
    explicit TermMatcher(const std::vector<std::string>& terms);

    // Number of distinct terms held.
    std::size_t size() const { return terms_.size(); }
    const std::string& term(std::size_t id) const { return terms_[id]; }
    // The id of a held term, or npos.
    std::size_t id_of(std::string_view term) const;

    // Calls on_match(id, start) for every occurrence of every held term, overlapping ones included,
    // in order of their end offset (at one end, the longer term first).
    template <typename Fn>
    void for_each_match(std::string_view text, Fn&& on_match) const {
        for (const auto& [id, start] : matches(text)) on_match(id, start);
    }

    // Every occurrence in `text`, ready for queries by term. The result refers to `text` and to this
    // matcher, which must outlive it. `text_is_utf8` passes on what the caller knows of the text
    // (a normalised text always is), so that the searches on it need not check it again.
    TermHits scan(std::string_view text, bool text_is_utf8 = false) const;

private:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    // (term id, start) of each occurrence, in the order of for_each_match.
    using Found = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    // Full rows of `classes_` entries for the states below `states`: the next state shifted left by
    // one, the low bit set when some term ends in it. Entries take 16 bits when every state the rows
    // lead to fits, as they do for lists of a few thousand terms, and 32 bits otherwise.
    struct Rows {
        std::uint32_t states = 0;
        std::unique_ptr<std::uint16_t[]> narrow;
        std::unique_ptr<std::uint32_t[]> wide;
    };
    // A walk's view of one set of rows, with the width of its entries fixed.
    template <typename Entry>
    struct RowView {
        const Entry* next;
        std::uint32_t states;
    };
    // Rows made the first time a text of at least `min_text` bytes is scanned.
    struct LaterRows {
        std::uint32_t states = 0;
        std::size_t min_text = 0;
        mutable std::once_flag once;
        mutable Rows rows;
    };

    void build();
    // The symbols of every term (classes of characters, or of bytes), one run per term.
    struct TermSymbols {
        std::vector<std::uint16_t> symbols;
        std::vector<std::uint32_t> begin;  // one entry more than terms
    };
    // Classes for the characters of the terms, when every term is well-formed UTF-8 and they are
    // few enough; false otherwise.
    bool classify_characters(TermSymbols& out);
    void classify_bytes(TermSymbols& out);
    // The class of the multi-byte character at `p` that the fast path of the walk leaves, and its
    // length; a byte that begins no such sequence is a symbol of its own, of class 0.
    std::uint32_t other_class(const unsigned char* p, const unsigned char* end, std::size_t& length) const;
    // The rows for the states below `states`, with the low bits of their entries.
    Rows make_rows(std::uint32_t states) const;
    // The failure links and outputs of every state, with the shallow rows `rows` filled on the way.
    template <typename Entry>
    void link_states(Entry* rows);
    // The row of state `s` in `rows`, whose rows for shallower states are filled. Without
    // `output_bits` the entries' low bits stay clear.
    template <typename Entry>
    void fill_row(Entry* rows, std::uint32_t s, bool output_bits) const;
    // The rows a text of `text_size` bytes is walked with: the more bytes, the more states get a full
    // row, made when the first such text comes.
    const Rows& rows_for(std::size_t text_size) const;
    // on_match(id, start) for every occurrence, in the order of for_each_match.
    template <typename OnMatch>
    void find_all(std::string_view text, bool text_is_utf8, OnMatch&& on_match) const;
    // on_end(state, end) at every offset where some term ends, with the state reached there.
    template <bool Valid, typename Entry, typename OnEnd>
    void walk_characters(std::string_view text, RowView<Entry> rows, OnEnd&& on_end) const;
    template <typename Entry, typename OnEnd>
    void walk_bytes(std::string_view text, RowView<Entry> rows, OnEnd&& on_end) const;
    // The state after reading a symbol of class `cls` in `state`, shifted left by one, the low bit
    // set when some term ends there. Shallow states have a full row; a deeper one looks among its
    // few children and otherwise falls back along its failure links, which end in a shallow state.
    template <typename Entry>
    std::uint32_t next(RowView<Entry> rows, std::uint32_t state, std::uint32_t cls) const {
        while (state >= rows.states) {
            const std::uint32_t last = first_child_[state + 1];
            for (std::uint32_t k = first_child_[state]; k < last; ++k) {
                if (label_[k] == cls) return k << 1 | (first_output_[k] != NONE ? 1u : 0u);
            }
            state = fail_[state];
        }
        return rows.next[std::size_t{state} * classes_ + cls];
    }
    // The matches of for_each_match.
    std::vector<std::pair<std::size_t, std::size_t>> matches(std::string_view text) const;
    // The matches of for_each_match, found term by term: for a term list too large for the automaton.
    std::vector<std::pair<std::size_t, std::size_t>> matches_one_by_one(std::string_view text) const;

    std::vector<std::string> terms_;
    // Keyed by views of terms_, which never grows past the size it is given at the start.
    std::unordered_map<std::string_view, std::uint32_t> ids_;
    // States are numbered breadth first (the start state is 0), so the children of a state are
    // consecutive and shallow states come first. 0 states: no automaton.
    std::uint32_t states_ = 0;
    // The automaton reads characters when every term is well-formed UTF-8: a character is one step,
    // and a term found so is exactly what a byte search finds, since a well-formed term can begin
    // only where a character does. Otherwise it reads bytes.
    bool by_character_ = false;
    // Symbols that occur in no term share class 0; the others get a class each.
    std::uint32_t classes_ = 1;
    // Reading bytes: the class of each byte.
    std::array<std::uint8_t, 256> byte_class_{};
    // Reading characters: the class of each ASCII, two- and three-byte character, through the
    // offsets of blocks of 64 by leading bytes; of a four-byte character, in a list sorted by code
    // point.
    std::vector<std::uint32_t> block_at_;
    std::vector<std::uint16_t> block_class_;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> four_byte_class_;
    // The rows of the shallowest states, made with the matcher, and the rows for more states, made
    // for the first text long enough to be walked faster with them.
    Rows rows_;
    std::array<LaterRows, 2> later_;
    // Per state: its children are the states first_child_[s] .. first_child_[s + 1] - 1 (one entry
    // more than states); the class of the symbol that leads into a state; its failure target.
    std::vector<std::uint32_t> first_child_;
    std::vector<std::uint16_t> label_;
    std::vector<std::uint32_t> fail_;
    // Per state: the term ending exactly there, or NONE.
    std::vector<std::uint32_t> output_;
    // Per state: the state itself when a term ends there, else the nearest state on its failure
    // chain where one ends; NONE when there is none.
    std::vector<std::uint32_t> first_output_;
    // Per state with an output: the next state with an output on its failure chain, or NONE.
    std::vector<std::uint32_t> dict_link_;
};

// The occurrences of a matcher's terms in one text. A term the matcher does not hold is searched
// for in the text directly, so every query answers as text.find would. Offsets are kept in 32 bits:
// a text of 4 GB or more keeps no occurrences and is searched directly.
class TermHits {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    // True when the non-empty `term` occurs.
    bool contains(std::string_view term) const { return !term.empty() && find(term) != npos; }
    // The same as text.find(term, from): the first occurrence starting at or after `from`.
    std::size_t find(std::string_view term, std::size_t from = 0) const;
    // The first occurrence lying wholly inside [from, to): text.substr(0, to).find(term, from).
    std::size_t find_in(std::string_view term, std::size_t from, std::size_t to) const;

    // True when the text was scanned, so that starts_of answers for every term the matcher holds.
    bool scanned() const { return !begin_.empty(); }
    // The starts of the occurrences of the matcher's term `id` in a scanned text, ascending.
    std::span<const std::uint32_t> starts_of(std::size_t id) const {
        return std::span<const std::uint32_t>(starts_).subspan(begin_[id], begin_[id + 1] - begin_[id]);
    }

    std::string_view text() const { return text_; }
    const TermMatcher& matcher() const { return *matcher_; }
    // True when the scanned text is known to be well-formed UTF-8; false when nobody checked.
    bool text_is_utf8() const { return text_is_utf8_; }

private:
    friend class TermMatcher;
    TermHits(const TermMatcher& matcher, std::string_view text, bool text_is_utf8)
        : matcher_(&matcher), text_(text), text_is_utf8_(text_is_utf8) {}

    const TermMatcher* matcher_;
    std::string_view text_;
    bool text_is_utf8_;
    // The occurrences of term `id` are starts_[begin_[id]] .. starts_[begin_[id + 1] - 1], ascending.
    // begin_ is empty when the text was not scanned.
    std::vector<std::uint32_t> begin_;
    std::vector<std::uint32_t> starts_;
};

}  // namespace orvanta
