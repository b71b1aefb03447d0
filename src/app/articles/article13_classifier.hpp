#pragma once

// Article 13, contracts of guarantee of obligations (債務の保証に関する契約書). The classifier tells a
// guarantee of another's debt from its look-alikes — product warranties, employment guarantees
// (身元保証), guarantee commissions, indemnities, and guarantee clauses written into the main
// contract — and reads a stated guarantee limit, which never changes the fixed tax. The branch body
// and the review points turn its flags into a risk level, trigger keys and review points.

#include <cstdint>
#include <optional>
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

// The party terms found for each role of a guarantee.
struct GuaranteeParties {
    std::vector<std::string> creditor;
    std::vector<std::string> principal_debtor;
    std::vector<std::string> guarantor;
};

struct Article13Analysis {
    bool is_candidate = false;
    std::string article_id;
    std::string article_name;
    double score = 0.0;  // rounded to three decimals
    ArticleLevel level = ArticleLevel::Low;
    std::vector<std::string> matched_title_terms;
    std::vector<std::string> matched_guarantee_terms;
    GuaranteeParties matched_party_terms;
    std::vector<std::string> matched_caution_terms;  // recorded only
    // Recorded only; on the product-warranty exit, the product-warranty terms found.
    std::vector<std::string> matched_exclusion_terms;
    std::vector<std::string> evidence;
    std::vector<std::string> warnings;             // not filled by this classifier
    std::vector<std::string> needs_review_points;  // not filled by this classifier
    std::optional<std::int64_t> guarantee_limit_amount;
    bool has_three_party_structure = false;
    // A guarantee clause inside the main contract (a loan, lease, sale, master contract …).
    bool is_embedded_clause_candidate = false;
    bool is_product_warranty_like = false;
    bool is_employment_guarantee_like = false;
    bool is_guarantee_commission = false;
    bool is_indemnity_contract = false;
    // The title line names a guarantee contract and no main contract: the document is a guarantee
    // contract of its own even where it names the contract of the debt it guarantees.
    bool is_titled_guarantee_contract = false;
};

// At most one candidate (id `article_13_guarantee` unless the rules say otherwise) and the analysis.
// `tags` are not read; every classifier takes them.
Classification<Article13Analysis> classify_article13(std::string_view text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules);
// The same over a scan of the text that holds (at least) article13_terms.
Classification<Article13Analysis> classify_article13(const TermHits& text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules);
// Every plain term the classifier searches the whole text for.
std::vector<std::string> article13_terms(const RuleSet& rules);

// The first stated guarantee limit (保証限度額, 極度額, 保証債務額, 主たる債務の元本 followed by a
// yen figure); absent when there is none or its digits cannot be read.
std::optional<std::int64_t> extract_guarantee_amount(std::string_view text);

// A guarantee that makes no article 13 document of its own (a product warranty, an employment
// guarantee, a clause of the main contract): the resolver decides the document as if the guarantee
// candidate were not there and adds the trigger key; an outcome that found nothing else (UNKNOWN)
// takes `level_when_nothing_else`. Absent for a guarantee that stands as article 13.
struct GuaranteeSetAside {
    std::string_view trigger_key;
    RiskLevel level_when_nothing_else = RiskLevel::Caution;
};
std::optional<GuaranteeSetAside> guarantee_set_aside(const Article13Analysis& analysis);

// The article 13 step of the resolver, with the article 13 candidate as the main one.
void article13_branch(const ResolveContext& context, Resolution& resolution);

// The two points that follow from the article 13 title pre-branches of the resolver.
void article13_title_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

// The article 13 block, added whenever the classifier found the document a candidate.
void article13_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
