#pragma once

// Article 15 (第15号文書): contracts of assignment of claims (債権譲渡) and of assumption of debt
// (債務引受). Both kinds are scored side by side and the better one becomes the candidate; the
// look-alikes (transfers of assets or securities, guarantees, contracts for work, notices of
// assignment, assumption of performance) are kept out or flagged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/articles/article_support.hpp"
#include "app/base/vocabulary.hpp"
#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// The resolver and review hooks; their header holds this module's analysis, so it cannot be included.
class ResolveContext;
struct Resolution;
struct ReviewContext;

enum class Article15Subtype { None, Assignment, DebtAssumption };

struct Article15Analysis {
    bool is_candidate = false;
    Article15Subtype subtype = Article15Subtype::None;
    std::string article_id;
    std::string article_name;
    double score = 0.0;  // rounded to 3 decimals
    ArticleLevel level = ArticleLevel::Low;
    // Title and body hits of the chosen kind.
    std::vector<std::string> matched_title_terms;
    std::vector<std::string> matched_body_terms;
    // Keys assignor, assignee, debtor, creditor, assuming_party, in that order; information only.
    std::vector<std::pair<std::string, std::vector<std::string>>> matched_party_terms;
    std::vector<std::string> matched_caution_terms;
    // The exclusion hits; on an early exit, what caused it.
    std::vector<std::string> matched_exclusion_terms;
    std::vector<std::string> evidence;
    std::vector<std::string> warnings;             // not filled by the classifier
    std::vector<std::string> needs_review_points;  // not filled by the classifier
    // A contract amount read for the reasons and evidence; the tax uses the primary amount.
    std::optional<std::int64_t> amount_hint;
    bool is_notice_only_candidate = false;
    bool is_performance_assumption_candidate = false;
    bool is_securities_assignment_candidate = false;
    bool is_factoring_candidate = false;
    bool is_embedded_clause_candidate = false;
    bool competing_with_article7 = false;
    bool competing_with_article1_or_13 = false;
};

Classification<Article15Analysis> classify_article15(std::string_view text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules);
// The same over a scan of the text that holds (at least) article15_terms.
Classification<Article15Analysis> classify_article15(const TermHits& text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules);
// Every plain term the classifier searches the whole text for.
std::vector<std::string> article15_terms(const RuleSet& rules);

// The resolver's article 15 branch: the risk level and the trigger key of the first flag that holds,
// else by the stated amount.
void article15_branch(const ResolveContext& context, Resolution& resolution);

// The article 15 review points, when the classifier found the document a candidate.
void article15_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
