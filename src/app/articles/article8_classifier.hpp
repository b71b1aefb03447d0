#pragma once

// Article 8 (第8号文書): certificates of deposit or savings issued by a deposit-taking
// institution. A fixed tax per certificate; a stated deposit amount is only a hint. Installment
// savings certificates, passbooks, balance certificates, money deposit contracts, receipts and
// other securities share the vocabulary: without a certificate title they are kept out, with one
// they are flagged and the branch asks for a check.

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

struct Article8Analysis {
    bool is_candidate = false;
    std::string article_id;
    std::string article_name;
    double score = 0.0;  // rounded to 3 decimals
    ArticleLevel level = ArticleLevel::Low;
    std::vector<std::string> matched_title_terms;
    std::vector<std::string> matched_certificate_terms;
    std::vector<std::string> matched_institution_terms;
    std::vector<std::string> matched_caution_terms;  // information only
    // Information only; when a contract for work is kept out, also the contract titles found.
    std::vector<std::string> matched_exclusion_terms;
    std::vector<std::string> evidence;
    std::vector<std::string> warnings;             // not filled by the classifier
    std::vector<std::string> needs_review_points;  // not filled by the classifier
    // The stated deposit amount, shown as a hint: the tax is fixed per certificate.
    std::optional<std::int64_t> deposit_amount;
    bool is_financial_institution_like = false;
    bool is_installment_savings_candidate = false;
    bool is_passbook_candidate = false;
    bool is_balance_certificate_candidate = false;
    bool is_article14_overlap_candidate = false;
    bool is_article17_overlap_candidate = false;
    bool is_other_securities_candidate = false;
};

Classification<Article8Analysis> classify_article8(std::string_view text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules);
// The same over a scan of the text that holds (at least) article8_terms.
Classification<Article8Analysis> classify_article8(const TermHits& text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules);
// Every plain term the classifier searches the whole text for.
std::vector<std::string> article8_terms(const RuleSet& rules);

// The first labelled deposit amount of the text (預入金額, 元金, 証書金額 ...); absent when there is
// none or its figure cannot be read.
std::optional<std::int64_t> extract_certificate_deposit_amount(std::string_view text);

// The resolver's article 8 branch: a caution (or, for installment savings, safe) for the first
// look-alike flag that holds, else a certificate to stamp.
void article8_branch(const ResolveContext& context, Resolution& resolution);

// The article 8 review points, when the classifier found the document a candidate.
void article8_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
