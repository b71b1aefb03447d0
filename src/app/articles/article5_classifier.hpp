#pragma once

// Article 5 (第5号文書): merger contracts, absorption-type company split contracts and
// incorporation-type company split plans. A fixed tax per document; the question is only whether
// the document is one of these. Merger vocabulary turns up in many related documents, so only a
// title line naming one of them makes a candidate that can lead; merger wording in the body alone
// makes a weak one.

#include <string>
#include <string_view>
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

struct Article5Analysis {
    bool is_candidate = false;
    std::string article_id;
    std::string article_name;
    double score = 0.0;  // rounded to 3 decimals
    ArticleLevel level = ArticleLevel::Low;
    // Title terms found in the title line.
    std::vector<std::string> matched_title_terms;
    std::vector<std::string> matched_body_terms;
    std::vector<std::string> matched_caution_terms;  // information only
    // The exclusion hits; on a title-line exit, followed by the look-alike words that caused it.
    std::vector<std::string> matched_exclusion_terms;
    std::vector<std::string> evidence;
    std::vector<std::string> warnings;             // not filled by the classifier
    std::vector<std::string> needs_review_points;  // not filled by the classifier
    // A merger or split article of the Companies Act or the Insurance Business Act is cited.
    bool has_company_law_reference = false;
    bool is_business_transfer_candidate = false;
    bool is_share_transfer_candidate = false;
    bool is_business_alliance_candidate = false;
    bool is_meeting_minutes_candidate = false;
    // An approval resolution or a basic agreement: only ever set when the title line ends the call.
    bool is_resolution_candidate = false;
    bool is_agreement_only_candidate = false;
    bool is_body_hit_only_candidate = false;
    bool is_article1_overlap_candidate = false;
    bool is_article7_overlap_candidate = false;
    bool is_article15_overlap_candidate = false;
    bool has_debt_assumption_language = false;
};

Classification<Article5Analysis> classify_article5(std::string_view text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules);
// The same over a scan of the text that holds (at least) article5_terms.
Classification<Article5Analysis> classify_article5(const TermHits& text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules);
// Every plain term the classifier searches the whole text for.
std::vector<std::string> article5_terms(const RuleSet& rules);

// The resolver's article 5 branch: CAUTION with the trigger key of the first look-alike or overlap
// that holds, else HIGH_RISK whatever the stated amount.
void article5_branch(const ResolveContext& context, Resolution& resolution);

// The article 5 review points, when the classifier found the document a candidate.
void article5_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
