#pragma once

// Article 14 (第14号文書): contracts of deposit of money or securities (金銭又は有価証券の寄託に関する
// 契約書). A fixed tax per document, so a stated deposit amount is only a hint. Deposits of goods and
// warehouse storage, deposit certificates, receipts for security deposits, trusts and security
// interests, and trade guarantee money share the wording: they are kept out when no deposit title
// names the document, and otherwise flagged for the branch to turn into a caution.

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

struct Article14Analysis {
    bool is_candidate = false;
    std::string article_id;
    std::string article_name;
    double score = 0.0;  // rounded to three decimals
    ArticleLevel level = ArticleLevel::Low;
    std::vector<std::string> matched_title_terms;
    std::vector<std::string> matched_deposit_terms;
    // Keys depositor and depositary, in that order, each with the role terms found.
    std::vector<std::pair<std::string, std::vector<std::string>>> matched_party_terms;
    std::vector<std::string> matched_caution_terms;  // recorded only
    // Recorded only; when a contract for work keeps the document out, also its titles found.
    std::vector<std::string> matched_exclusion_terms;
    std::vector<std::string> evidence;
    std::vector<std::string> warnings;             // not filled by this classifier
    std::vector<std::string> needs_review_points;  // not filled by this classifier
    // The stated deposit amount: a hint, the tax is fixed.
    std::optional<std::int64_t> deposit_amount;
    bool is_money_deposit = false;
    bool is_securities_deposit = false;
    bool is_consumption_deposit = false;  // 消費寄託
    bool is_mixed_deposit = false;        // 混合寄託
    bool is_goods_deposit_candidate = false;
    bool is_savings_certificate_candidate = false;
    // A receipt for a security deposit (敷金, 預り証).
    bool is_receipt_overlap_candidate = false;
    bool is_warehouse_deposit_candidate = false;
    bool is_trust_or_security_candidate = false;
    // Trade guarantee money (取引保証金).
    bool is_transaction_deposit_candidate = false;
};

// At most one candidate (id `article_14_deposit` unless the rules say otherwise) and the analysis.
// `tags` are not read; every classifier takes them.
Classification<Article14Analysis> classify_article14(std::string_view text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules);
// The same over a scan of the text that holds (at least) article14_terms.
Classification<Article14Analysis> classify_article14(const TermHits& text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules);
// Every plain term the classifier searches the whole text for.
std::vector<std::string> article14_terms(const RuleSet& rules);

// The first stated deposit amount (寄託金額, 預託金, 預り金, 保証金 … followed by a yen figure);
// absent when there is none or its digits cannot be read.
std::optional<std::int64_t> extract_contract_deposit_amount(std::string_view text);

// The resolver's article 14 branch: a caution for the first look-alike flag that holds, else
// HIGH_RISK.
void article14_branch(const ResolveContext& context, Resolution& resolution);

// The article 14 review points, when the classifier found the document a candidate.
void article14_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
