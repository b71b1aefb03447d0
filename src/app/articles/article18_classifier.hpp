#pragma once

// Article 18 (第18号文書): deposit and savings passbooks and the like, taxed per book and year, not
// by amount. Passbook titles count only on the title line, so that a balance certificate or a
// statement that mentions a passbook further down is not taken for one; the look-alikes (deposit
// certificates, balance certificates, statements, money deposit contracts, receipts) and electronic
// passbooks are kept out or flagged.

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

struct Article18Analysis {
    bool is_candidate = false;
    std::string article_id;
    std::string article_name;
    double score = 0.0;  // rounded to 3 decimals
    ArticleLevel level = ArticleLevel::Low;
    // Passbook title hits, then electronic passbook title hits, both on the title line.
    std::vector<std::string> matched_title_terms;
    std::vector<std::string> matched_body_terms;
    std::vector<std::string> matched_institution_terms;
    std::vector<std::string> matched_caution_terms;  // information only
    // The exclusion hits; on a title-line exit, followed by the words on the title line that caused it.
    std::vector<std::string> matched_exclusion_terms;
    std::vector<std::string> evidence;
    std::vector<std::string> warnings;             // not filled by the classifier
    std::vector<std::string> needs_review_points;  // not filled by the classifier
    bool is_financial_institution_like = false;
    bool is_electronic_passbook_candidate = false;
    bool is_balance_certificate_candidate = false;
    bool is_statement_candidate = false;
    // Deposit certificate wording (article 8).
    bool is_certificate_overlap_candidate = false;
    // Money deposit contract wording (article 14).
    bool is_article14_overlap_candidate = false;
    // Receipt wording (article 17).
    bool is_article17_overlap_candidate = false;
    bool has_receipt_language = false;
};

Classification<Article18Analysis> classify_article18(std::string_view text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules);
// The same over a scan of the text that holds (at least) article18_terms.
Classification<Article18Analysis> classify_article18(const TermHits& text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules);
// Every plain term the classifier searches the whole text for.
std::vector<std::string> article18_terms(const RuleSet& rules);

// The resolver's article 18 branch: the risk level and the trigger key of the first look-alike that
// holds, else a passbook.
void article18_branch(const ResolveContext& context, Resolution& resolution);

// The article 18 review points, when the classifier found the document a candidate.
void article18_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
