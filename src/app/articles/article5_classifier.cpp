#include "app/articles/article5_classifier.hpp"

#include "app/articles/article_hooks.hpp"

namespace orvanta {

Classification<Article5Analysis> classify_article5(std::string_view /*text*/, const std::vector<Tag>& /*tags*/,
                                                   const RuleSet& /*rules*/) {
    return {};
}

void article5_branch(const ResolveContext& /*context*/, Resolution& /*resolution*/) {}

void article5_review_points(const ReviewContext& /*context*/, std::vector<std::string>& /*review_points*/) {}

}  // namespace orvanta
