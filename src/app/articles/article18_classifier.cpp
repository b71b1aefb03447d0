#include "app/articles/article18_classifier.hpp"

#include "app/articles/article_hooks.hpp"

namespace orvanta {

Classification<Article18Analysis> classify_article18(std::string_view /*text*/, const std::vector<Tag>& /*tags*/,
                                                   const RuleSet& /*rules*/) {
    return {};
}

void article18_branch(const ResolveContext& /*context*/, Resolution& /*resolution*/) {}

void article18_review_points(const ReviewContext& /*context*/, std::vector<std::string>& /*review_points*/) {}

}  // namespace orvanta
