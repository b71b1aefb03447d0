#pragma once

// Article 18 (第18号文書): deposit and savings passbooks, taxed per book and year.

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
};

Classification<Article18Analysis> classify_article18(std::string_view text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules);

// The resolver's article 18 branch.
void article18_branch(const ResolveContext& context, Resolution& resolution);

// The article 18 review points, when the classifier found the document a candidate.
void article18_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
