#include "app/articles/article8_classifier.hpp"

#include "app/articles/article_hooks.hpp"

namespace orvanta {

Classification<Article8Analysis> classify_article8(std::string_view /*text*/, const std::vector<Tag>& /*tags*/,
                                                   const RuleSet& /*rules*/) {
    return {};
}

void article8_branch(const ResolveContext& /*context*/, Resolution& /*resolution*/) {}

void article8_review_points(const ReviewContext& /*context*/, std::vector<std::string>& /*review_points*/) {}

}  // namespace orvanta
