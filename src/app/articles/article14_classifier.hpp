#pragma once

// Article 14 (第14号文書): contracts of deposit of money or securities. A fixed tax per
// document; deposits of goods, certificates and receipts are look-alikes kept out or flagged.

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

struct Article14Analysis {
    bool is_candidate = false;
};

Classification<Article14Analysis> classify_article14(std::string_view text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules);

// The resolver's article 14 branch.
void article14_branch(const ResolveContext& context, Resolution& resolution);

// The article 14 review points, when the classifier found the document a candidate.
void article14_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
