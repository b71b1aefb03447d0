#pragma once

// Article 1 (第1号文書), four kinds scored side by side: transfers of real estate, intangible
// property rights, ships, aircraft or a business (1-1); superficies and land leases (1-2); loans for
// consumption (1-3); contracts of carriage (1-4). Only the best kind becomes a candidate.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/articles/article_support.hpp"
#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// The resolver and review hooks; their header holds this module's analysis, so it cannot be included.
class ResolveContext;
struct Resolution;
struct ReviewContext;

struct Article1Analysis {
    bool is_candidate = false;
    // The chosen kind: "article_1_1_transfer", "article_1_2_land_lease", "article_1_3_loan" or
    // "article_1_4_transport".
    std::string subtype;
    std::string article_id;
    std::string article_name;
    double score = 0.0;  // rounded to 3 decimals
    ArticleLevel level = ArticleLevel::Low;
    // Title and body hits of the chosen kind.
    std::vector<std::string> matched_title_terms;
    std::vector<std::string> matched_body_terms;
    std::vector<std::string> evidence;
    // Words that suggest another article or no tax; also filled on the early exits.
    std::vector<std::string> exclusion_hits;
    bool competing_with_article7 = false;    // a carriage contract that reads like a master contract
    bool competing_with_article2 = false;    // a transfer or carriage with contract-for-work wording
    bool debt_acknowledgement = false;       // a loan with debt acknowledgement or quasi-loan wording
    bool real_estate_transfer = false;       // a transfer with real-estate wording
    bool is_max_credit_loan = false;         // a loan with a maximum (極度) amount
    bool only_monthly_rent = false;          // a land lease stating only a monthly rent
    bool only_transport_unit_price = false;  // a carriage contract stating only unit prices
};

// `tags` is not read; the signature is that of every specific classifier.
Classification<Article1Analysis> classify_article1(std::string_view text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules);
// The same over a scan of the text that holds (at least) article1_terms.
Classification<Article1Analysis> classify_article1(const TermHits& text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules);
// Every plain term the classifier searches the whole text for.
std::vector<std::string> article1_terms(const RuleSet& rules);

// A land lease states as its amount the consideration for setting up the lease (権利金 and the like,
// not returned later), never the rent: when the analysis reads a land lease and the primary amount is
// a rent (monthly, yearly, or monthly times the period), the document states no amount. Gives the
// primary amount that takes its place, or nothing when the rent is not the primary amount.
std::optional<AmountCandidate> land_lease_rent_override(const std::optional<Article1Analysis>& analysis,
                                                        const std::optional<AmountCandidate>& primary_amount);

// The resolver's article 1 body: the risk level and trigger keys from the analysis and the amount.
void article1_branch(const ResolveContext& context, Resolution& resolution);

// The article 1 review points, when the classifier found the document a candidate.
void article1_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
