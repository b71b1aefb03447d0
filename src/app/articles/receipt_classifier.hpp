#pragma once

// Receipts for money or securities (article 17): whether a document may be one, and whether it is a
// receipt for sales proceeds (17-1, taxed by the amount) or for other money (17-2, 200 yen). Below
// 50,000 yen, outside business, paid by credit card or issued only electronically, a receipt is not
// taxed; the branch body tells these apart.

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
struct ResolveFlags;
struct ReviewContext;
struct SpecificAnalyses;

// "unknown" when neither sales nor non-sales wording was found.
enum class ReceiptSubtype { Unknown, Sales, NonSales };

struct ReceiptAnalysis {
    // A candidate was returned.
    bool detected = false;
    // Set once a candidate is returned; both sales and non-sales wording make it Sales (and mixed).
    ReceiptSubtype subtype = ReceiptSubtype::Unknown;
    std::vector<std::string> title_hits;
    std::vector<std::string> evidence_hits;
    std::vector<std::string> sales_hits;
    std::vector<std::string> non_sales_hits;
    // Wording of a receipt made outside business (a private sale, a non-profit's non-business receipt).
    bool non_business = false;
    // Paid by credit card.
    bool is_card = false;
    // Issued as an electronic receipt.
    bool is_electronic = false;
    bool mixed_sales_non_sales = false;
};

// No candidate or one, scored from the title and receipt wording of the `article17_receipt` rules.
// The tags are not read.
Classification<ReceiptAnalysis> classify_receipt(std::string_view text, const std::vector<Tag>& tags,
                                                 const RuleSet& rules);
// The same over a scan of the text that holds (at least) receipt_terms.
Classification<ReceiptAnalysis> classify_receipt(const TermHits& text, const std::vector<Tag>& tags,
                                                 const RuleSet& rules);
// Every plain term the classifier searches the whole text for.
std::vector<std::string> receipt_terms(const RuleSet& rules);

// The article 17 branch: the ways out of the tax first, then the amount, then the subtype.
void receipt_branch(const ResolveContext& context, Resolution& resolution);

// The receipt block, whatever the main article: what a reviewer of a receipt must check.
void receipt_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

// A document titled as a receipt that resolved as another article.
void receipt_title_review_point(const ReviewContext& context, std::vector<std::string>& review_points);

// Why a receipt that resolved as the main article is not taxed whatever its amount: issued outside
// business, or for a credit-card payment. Nothing when the tax follows the amount, or when no tax is
// computed at all (an amendment, electronic-only execution, a LOW receipt chosen only by score).
std::optional<std::string> receipt_non_taxable_note(const SpecificAnalyses& analyses, const ArticleCandidate* main,
                                                    const ResolveFlags& flags);

}  // namespace orvanta
