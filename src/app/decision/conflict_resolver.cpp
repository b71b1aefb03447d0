#include "app/decision/conflict_resolver.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

namespace orvanta {

namespace {

constexpr std::array<std::string_view, 2> ART17_IDS{"article_17_sales_receipt", "article_17_non_sales_receipt"};
constexpr std::array<std::string_view, 4> ART1_IDS{"article_1_1_transfer", "article_1_2_land_lease", "article_1_3_loan",
                                                   "article_1_4_transport"};
constexpr std::array<std::string_view, 1> ART13_ID{"article_13_guarantee"};
constexpr std::array<std::string_view, 2> ART15_IDS{"article_15_assignment", "article_15_debt_assumption"};
constexpr std::array<std::string_view, 1> ART14_ID{"article_14_deposit"};
constexpr std::array<std::string_view, 1> ART8_ID{"article_8_deposit_certificate"};
constexpr std::array<std::string_view, 1> ART18_ID{"article_18_passbook"};
constexpr std::array<std::string_view, 1> ART5_ID{"article_5_merger"};
constexpr std::array<std::string_view, 1> ART2_ID{"article_2"};
constexpr std::array<std::string_view, 1> ART7_ID{"article_7"};
constexpr std::array<std::string_view, 1> MANDATE_ID{"non_taxable_mandate"};
constexpr std::array<std::string_view, 1> LOAN_ID{"article_1_3_loan"};

using Index = std::optional<std::size_t>;

struct Context {
    const std::vector<ArticleCandidate>& candidates;
    bool known_amount;
    const ResolveFlags& flags;
    const ResolveAnalyses& analyses;
};

template <std::size_t N>
Index find_first(const std::vector<ArticleCandidate>& candidates, const std::array<std::string_view, N>& ids) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (std::find(ids.begin(), ids.end(), candidates[i].article_id) != ids.end()) return i;
    }
    return std::nullopt;
}

bool is_high(const Context& ctx, Index i) {
    return i && ctx.candidates[*i].level == "HIGH";
}
bool is_medium_or_high(const Context& ctx, Index i) {
    return i && (ctx.candidates[*i].level == "HIGH" || ctx.candidates[*i].level == "MEDIUM");
}

bool has_key(const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Every candidate but `main`, in input order.
std::vector<std::size_t> others(const Context& ctx, std::size_t main) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < ctx.candidates.size(); ++i) {
        if (i != main) out.push_back(i);
    }
    return out;
}

// Indices sorted by score, highest first; equal scores keep input order.
std::vector<std::size_t> by_score(const Context& ctx, std::vector<std::size_t> indices) {
    std::stable_sort(indices.begin(), indices.end(),
                     [&](std::size_t a, std::size_t b) { return ctx.candidates[a].score > ctx.candidates[b].score; });
    return indices;
}

Resolution with_main(const Context& ctx, std::size_t main) {
    Resolution r;
    r.main = main;
    r.subs = others(ctx, main);
    return r;
}

Resolution apply_cross_cutting_warnings(const Context& ctx, Resolution r) {
    conflict_resolver_detail::apply_cross_cutting_warnings(ctx.flags, r.risk_level, r.trigger_keys);
    return r;
}

// --- branch bodies of the specific articles -----------------------------------------------
// Each sets the risk level and appends its own trigger keys; each classifier brings its body.
// Until then a body leaves the level UNKNOWN and raises nothing.

void article5_branch(const Context&, const Article5Analysis*, Resolution&) {}
void article18_branch(const Context&, const Article18Analysis*, Resolution&) {}
void article15_branch(const Context&, const Article15Analysis*, Resolution&) {}
void article8_branch(const Context&, const Article8Analysis*, Resolution&) {}
void article14_branch(const Context&, const Article14Analysis*, Resolution&) {}
void article13_branch(const Context&, const Article13Analysis*, Resolution&) {}
void article1_branch(const Context&, const Article1Analysis*, Resolution&) {}
void article17_branch(const Context&, const ReceiptAnalysis*, Resolution&) {}

// --- the chain steps ----------------------------------------------------------------------
// A step returns a decision when its gate holds. The gates look candidates up by id, so a
// step finds nothing until its classifier produces candidates.

template <std::size_t N, typename Analysis, typename Body>
std::optional<Resolution> specific_step(const Context& ctx, const std::array<std::string_view, N>& ids, bool blocked,
                                        const Analysis* analysis, Body body) {
    const Index found = find_first(ctx.candidates, ids);
    if (blocked || !is_medium_or_high(ctx, found)) return std::nullopt;
    Resolution r = with_main(ctx, *found);
    body(ctx, analysis, r);
    return apply_cross_cutting_warnings(ctx, std::move(r));
}

bool receipt_title_priority(const Context& ctx) {
    return ctx.flags.has_receipt_title && is_medium_or_high(ctx, find_first(ctx.candidates, ART17_IDS));
}

std::optional<Resolution> step_article5(const Context& ctx) {
    return specific_step(ctx, ART5_ID, false, ctx.analyses.article5_analysis, article5_branch);
}

std::optional<Resolution> step_article18(const Context& ctx) {
    return specific_step(ctx, ART18_ID, false, ctx.analyses.article18_analysis, article18_branch);
}

std::optional<Resolution> step_article15(const Context& ctx) {
    return specific_step(ctx, ART15_IDS, receipt_title_priority(ctx), ctx.analyses.article15_analysis,
                         article15_branch);
}

std::optional<Resolution> step_article8(const Context& ctx) {
    return specific_step(ctx, ART8_ID, receipt_title_priority(ctx), ctx.analyses.article8_analysis, article8_branch);
}

std::optional<Resolution> step_article14(const Context& ctx) {
    return specific_step(ctx, ART14_ID, receipt_title_priority(ctx), ctx.analyses.article14_analysis, article14_branch);
}

// Article 13, after two pre-branches: a guarantee clause inside a contract for work or a loan
// contract leaves that contract as the main article.
std::optional<Resolution> step_article13(const Context& ctx) {
    if (!is_medium_or_high(ctx, find_first(ctx.candidates, ART13_ID))) return std::nullopt;
    const Index art2 = find_first(ctx.candidates, ART2_ID);
    if (ctx.flags.has_contract_for_work_title && is_medium_or_high(ctx, art2)) {
        Resolution r = with_main(ctx, *art2);
        r.trigger_keys.emplace_back("article13_vs_article2_ukeoi_title");
        r.risk_level = "CAUTION";
        return apply_cross_cutting_warnings(ctx, std::move(r));
    }
    const Index loan = find_first(ctx.candidates, LOAN_ID);
    if (ctx.flags.has_loan_title && is_medium_or_high(ctx, loan)) {
        Resolution r = with_main(ctx, *loan);
        r.trigger_keys.emplace_back("article13_vs_article1_loan_title");
        r.risk_level = "CAUTION";
        return apply_cross_cutting_warnings(ctx, std::move(r));
    }
    return specific_step(ctx, ART13_ID, false, ctx.analyses.article13_analysis, article13_branch);
}

std::optional<Resolution> step_article1(const Context& ctx) {
    return specific_step(ctx, ART1_IDS, receipt_title_priority(ctx), ctx.analyses.article1_analysis, article1_branch);
}

std::optional<Resolution> step_article17(const Context& ctx) {
    return specific_step(ctx, ART17_IDS, false, ctx.analyses.receipt_analysis, article17_branch);
}

// Articles 2 and 7 and the mandate, when no specific article took the document.
Resolution generic_fallback(const Context& ctx) {
    const ResolveFlags& f = ctx.flags;
    Resolution r;
    std::vector<std::string>& keys = r.trigger_keys;
    if (f.has_electronic_only) keys.emplace_back("electronic_contract_only");
    if (f.change_agreement_detected) keys.emplace_back("change_agreement_detected");
    if (f.has_reference) keys.emplace_back("reference_term_detected");
    if (f.order_doc_low_formation) keys.emplace_back("order_doc_low_formation");

    const Index art2 = find_first(ctx.candidates, ART2_ID);
    const Index art7 = find_first(ctx.candidates, ART7_ID);
    const Index mandate = find_first(ctx.candidates, MANDATE_ID);
    if (is_high(ctx, art2) && is_high(ctx, art7)) keys.emplace_back("article2_high_and_article7_high");
    if (is_high(ctx, mandate) && is_high(ctx, art2)) keys.emplace_back("mandate_high_and_article2_high");

    const auto choose = [&](std::size_t main, std::string_view level) {
        r.main = main;
        r.subs = others(ctx, main);
        r.risk_level = std::string(level);
    };
    const auto choose_first_of = [&](const std::vector<std::size_t>& sorted) {
        if (sorted.empty()) return;
        r.main = sorted.front();
        r.subs.assign(sorted.begin() + 1, sorted.end());
    };

    if (f.change_agreement_detected) {
        r.risk_level = "CAUTION";
        std::vector<std::size_t> pool;
        for (std::size_t i = 0; i < ctx.candidates.size(); ++i) {
            if (ctx.candidates[i].article_id != MANDATE_ID[0]) pool.push_back(i);
        }
        choose_first_of(by_score(ctx, std::move(pool)));
    } else if (is_high(ctx, art2) && ctx.known_amount) {
        choose(*art2, "HIGH_RISK");
    } else if (is_high(ctx, art7) && !ctx.known_amount) {
        choose(*art7, "HIGH_RISK");
    } else if (is_high(ctx, art2)) {
        choose(*art2, "CAUTION");
    } else if (is_high(ctx, art7)) {
        choose(*art7, "HIGH_RISK");
    } else if (is_high(ctx, mandate)) {
        choose(*mandate, "SAFE");
    } else {
        std::vector<std::size_t> all(ctx.candidates.size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        choose_first_of(by_score(ctx, std::move(all)));
        if (r.main) r.risk_level = ctx.candidates[*r.main].level == "MEDIUM" ? "CAUTION" : "UNKNOWN";
    }

    std::string& level = r.risk_level;
    const bool caution_trigger =
        has_key(keys, "reference_term_detected") || has_key(keys, "change_agreement_detected") ||
        has_key(keys, "mandate_high_and_article2_high") || has_key(keys, "article2_high_and_article7_high");
    if (caution_trigger && level != "UNKNOWN") level = "CAUTION";
    if (f.has_electronic_only && !f.change_agreement_detected) level = "SAFE";
    if (f.order_doc_low_formation && level != "HIGH_RISK" && level != "CAUTION") level = "SAFE";

    const bool all_low = std::all_of(ctx.candidates.begin(), ctx.candidates.end(),
                                     [](const ArticleCandidate& c) { return c.level == "LOW"; });
    if (all_low && keys.empty()) {
        level = "UNKNOWN";
        keys.emplace_back("all_candidates_low");
    }
    return r;
}

}  // namespace

namespace conflict_resolver_detail {

void apply_cross_cutting_warnings(const ResolveFlags& f, std::string& level, std::vector<std::string>& keys) {
    const auto add = [&](bool flag, std::string_view key) {
        if (flag && !has_key(keys, key)) keys.emplace_back(key);
    };
    add(f.change_agreement_detected, "change_agreement_detected");
    add(f.has_reference, "reference_term_detected");
    add(f.has_electronic_only, "electronic_contract_only");
    add(f.order_doc_low_formation, "order_doc_low_formation");

    if (f.change_agreement_detected && level != "CAUTION") level = "CAUTION";
    if (f.has_reference && level != "UNKNOWN" && level != "CAUTION") level = "CAUTION";
    if (f.has_electronic_only && !f.change_agreement_detected) level = "SAFE";
    if (f.order_doc_low_formation && level != "HIGH_RISK" && level != "CAUTION") level = "SAFE";
}

}  // namespace conflict_resolver_detail

Resolution resolve(const std::vector<ArticleCandidate>& candidates,
                   const std::optional<AmountCandidate>& primary_amount, const ResolveFlags& flags,
                   const ResolveAnalyses& analyses) {
    const Context ctx{candidates, is_known_amount(primary_amount), flags, analyses};
    // The precedence chain: the first step whose gate holds decides the document.
    using Step = std::optional<Resolution> (*)(const Context&);
    constexpr std::array<Step, 8> CHAIN{step_article5,  step_article18, step_article15, step_article8,
                                        step_article14, step_article13, step_article1,  step_article17};
    for (Step step : CHAIN) {
        if (auto decided = step(ctx)) return std::move(*decided);
    }
    return generic_fallback(ctx);
}

}  // namespace orvanta
