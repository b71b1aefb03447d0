#pragma once

// Article 5 (第5号文書): merger contracts, absorption-type company split contracts and
// incorporation-type company split plans. A fixed tax per document; the question is only whether
// the document is one of these.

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
};

Classification<Article5Analysis> classify_article5(std::string_view text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules);

// The resolver's article 5 branch.
void article5_branch(const ResolveContext& context, Resolution& resolution);

// The article 5 review points, when the classifier found the document a candidate.
void article5_review_points(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
