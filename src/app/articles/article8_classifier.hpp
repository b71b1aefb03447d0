#pragma once

// Article 8 (第8号文書): certificates of deposit or savings issued by a deposit-taking
// institution. A fixed tax per certificate; a stated deposit amount is only a hint.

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
};

Classification<Article8Analysis> classify_article8(std::string_view text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules);

// The resolver's article 8 branch.
void article8_branch(const ResolveContext& context, Resolution& resolution);

// The article 8 review points, when the classifier found the document a candidate.
void article8_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
