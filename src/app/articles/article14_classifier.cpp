#include "app/articles/article14_classifier.hpp"

#include "app/articles/article_hooks.hpp"

namespace orvanta {

Classification<Article14Analysis> classify_article14(std::string_view /*text*/, const std::vector<Tag>& /*tags*/,
                                                   const RuleSet& /*rules*/) {
    return {};
}

void article14_branch(const ResolveContext& /*context*/, Resolution& /*resolution*/) {}

void article14_review_points(const ReviewContext& /*context*/, std::vector<std::string>& /*review_points*/) {}

}  // namespace orvanta
