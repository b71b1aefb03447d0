#include "app/base/term_matcher.hpp"

#include <algorithm>
#include <tuple>

namespace orvanta {

namespace {

// Beyond this many table entries (64 MB) the terms are searched for one by one instead.
constexpr std::size_t MAX_TABLE_ENTRIES = std::size_t{1} << 24;

// Each step of the automaton waits for the table read of the step before, so one walk uses little
// of what the processor could do at once. A long text is therefore walked in four stretches side
// by side, four independent chains of reads.
constexpr std::size_t LANES = 4;
constexpr std::size_t MIN_LANE_BYTES = 4096;

}  // namespace

TermMatcher::TermMatcher() = default;

TermMatcher::TermMatcher(const std::vector<std::string>& terms) {
    for (const std::string& t : terms) {
        if (t.empty() || ids_.find(std::string_view(t)) != ids_.end()) continue;
        ids_.emplace(t, static_cast<std::uint32_t>(terms_.size()));
        terms_.push_back(t);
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

    std::array<bool, 256> used{};
    std::size_t states_bound = 1;
    for (const std::string& t : terms_) {
        for (const char b : t) used[static_cast<unsigned char>(b)] = true;
        states_bound += t.size();
    }
    std::uint32_t classes = 1;
    std::array<std::uint32_t, 256> byte_class{};
    for (std::size_t b = 0; b < 256; ++b) byte_class[b] = used[b] ? classes++ : 0;
    if (states_bound * classes > MAX_TABLE_ENTRIES) return;
    byte_class_ = byte_class;
    classes_ = classes;

    // The trie; -1 marks a missing edge until the failure links fill it in.
    const std::size_t C = classes_;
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
    auto discover = [&](std::uint32_t v, std::uint32_t f) {
        fail[v] = f;
        dict_link_[v] = first_output_[f];
        first_output_[v] = output_[v] != NONE ? v : dict_link_[v];
        queue.push_back(v);
    };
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
        next_[i] = (target * classes_) << 1 | (first_output_[target] != NONE ? 1u : 0u);
    }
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

void TermMatcher::find_in_lanes(std::string_view text, Found& found) const {
    // Lane k reports the matches ending in its stretch [from[k], end[k]). It starts `longest_` bytes
    // earlier, in the start state: every state of the automaton stands for at most the last
    // `longest_` bytes read, so by its first byte the lane is in the state a walk from the text's
    // start would be in.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t stretch = text.size() / LANES;
    std::array<std::size_t, LANES> pos{}, end{}, from{};
    std::array<std::uint32_t, LANES> row{};
    std::array<Found, LANES> lane_found;
    for (std::size_t k = 0; k < LANES; ++k) {
        from[k] = k * stretch;
        end[k] = k + 1 == LANES ? text.size() : (k + 1) * stretch;
        pos[k] = from[k] > longest_ ? from[k] - longest_ : 0;
        lane_found[k].reserve(stretch / 64);
    }
    auto emit = [&](std::size_t k, std::uint32_t v, std::size_t i) {
        // `i` is the offset just after the byte read.
        if (i <= from[k]) return;
        for (std::uint32_t s = first_output_[(v >> 1) / classes_]; s != NONE; s = dict_link_[s]) {
            const std::uint32_t id = output_[s];
            lane_found[k].emplace_back(id, i - terms_[id].size());
        }
    };
    // The side-by-side walk keeps every lane's state in a local so that the compiler holds them in
    // registers; the lanes then finish one by one.
    static_assert(LANES == 4);
    std::size_t common = text.size();
    for (std::size_t k = 0; k < LANES; ++k) common = std::min(common, end[k] - pos[k]);
    const std::uint32_t* next = next_.data();
    const std::uint32_t* cls = byte_class_.data();
    const unsigned char* b0 = bytes + pos[0];
    const unsigned char* b1 = bytes + pos[1];
    const unsigned char* b2 = bytes + pos[2];
    const unsigned char* b3 = bytes + pos[3];
    std::uint32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
    for (std::size_t n = 0; n < common; ++n) {
        const std::uint32_t v0 = next[r0 + cls[b0[n]]];
        const std::uint32_t v1 = next[r1 + cls[b1[n]]];
        const std::uint32_t v2 = next[r2 + cls[b2[n]]];
        const std::uint32_t v3 = next[r3 + cls[b3[n]]];
        r0 = v0 >> 1;
        r1 = v1 >> 1;
        r2 = v2 >> 1;
        r3 = v3 >> 1;
        if ((v0 | v1 | v2 | v3) & 1u) {
            if (v0 & 1u) emit(0, v0, pos[0] + n + 1);
            if (v1 & 1u) emit(1, v1, pos[1] + n + 1);
            if (v2 & 1u) emit(2, v2, pos[2] + n + 1);
            if (v3 & 1u) emit(3, v3, pos[3] + n + 1);
        }
    }
    row = {r0, r1, r2, r3};
    for (std::size_t k = 0; k < LANES; ++k) {
        for (std::size_t i = pos[k] + common; i < end[k]; ++i) {
            const std::uint32_t v = next[row[k] + cls[bytes[i]]];
            row[k] = v >> 1;
            if (v & 1u) emit(k, v, i + 1);
        }
    }
    std::size_t total = 0;
    for (const Found& f : lane_found) total += f.size();
    found.reserve(total);
    for (const Found& f : lane_found) found.insert(found.end(), f.begin(), f.end());
}

TermHits TermMatcher::scan(std::string_view text) const {
    TermHits hits(*this, text);
    if (terms_.empty()) return hits;
    Found found;
    if (!next_.empty() && text.size() >= LANES * MIN_LANE_BYTES) {
        find_in_lanes(text, found);
    } else {
        for_each_match(text, [&](std::size_t id, std::size_t start) {
            found.emplace_back(static_cast<std::uint32_t>(id), start);
        });
    }
    // Grouped by term, keeping text order within a term (a counting sort).
    hits.begin_.assign(terms_.size() + 1, 0);
    for (const auto& [id, start] : found) ++hits.begin_[id + 1];
    for (std::size_t i = 1; i < hits.begin_.size(); ++i) hits.begin_[i] += hits.begin_[i - 1];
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
    const auto it = std::lower_bound(first, last, from);
    return it == last ? npos : *it;
}

}  // namespace orvanta
