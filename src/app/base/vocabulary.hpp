#pragma once

// The closed vocabularies of a determination. The code compares these values; their texts
// ("HIGH_RISK", "MEDIUM", "needs_review") appear only in JSON, reports and the window.

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvanta {

// How likely the document needs a stamp.
enum class RiskLevel { HighRisk, Caution, Safe, Unknown };

// How firmly a score supports a reading (article candidates and contract formation).
enum class ArticleLevel { High, Medium, Low };

// Whether an amount can be taken as the stated amount.
enum class AmountStatus { Known, NeedsReview, Unknown };

inline constexpr std::array<RiskLevel, 4> RISK_LEVELS{RiskLevel::HighRisk, RiskLevel::Caution, RiskLevel::Safe,
                                                      RiskLevel::Unknown};
inline constexpr std::array<ArticleLevel, 3> ARTICLE_LEVELS{ArticleLevel::High, ArticleLevel::Medium,
                                                            ArticleLevel::Low};
inline constexpr std::array<AmountStatus, 3> AMOUNT_STATUSES{AmountStatus::Known, AmountStatus::NeedsReview,
                                                             AmountStatus::Unknown};

constexpr std::string_view to_text(RiskLevel level) {
    switch (level) {
        case RiskLevel::HighRisk:
            return "HIGH_RISK";
        case RiskLevel::Caution:
            return "CAUTION";
        case RiskLevel::Safe:
            return "SAFE";
        case RiskLevel::Unknown:
            break;
    }
    return "UNKNOWN";
}

constexpr std::string_view to_text(ArticleLevel level) {
    switch (level) {
        case ArticleLevel::High:
            return "HIGH";
        case ArticleLevel::Medium:
            return "MEDIUM";
        case ArticleLevel::Low:
            break;
    }
    return "LOW";
}

constexpr std::string_view to_text(AmountStatus status) {
    switch (status) {
        case AmountStatus::Known:
            return "known";
        case AmountStatus::NeedsReview:
            return "needs_review";
        case AmountStatus::Unknown:
            break;
    }
    return "unknown";
}

// The value whose text is `text`; absent for any other text.
template <typename Enum, std::size_t N>
constexpr std::optional<Enum> from_text(const std::array<Enum, N>& vocabulary, std::string_view text) {
    for (Enum value : vocabulary) {
        if (to_text(value) == text) return value;
    }
    return std::nullopt;
}

// Their texts, for logs and test messages.
std::ostream& operator<<(std::ostream& out, RiskLevel level);
std::ostream& operator<<(std::ostream& out, ArticleLevel level);
std::ostream& operator<<(std::ostream& out, AmountStatus status);

// HIGH from `high`, MEDIUM from `medium`, else LOW; always from the unrounded score.
constexpr ArticleLevel level_from_score(double score, double high, double medium) {
    if (score >= high) return ArticleLevel::High;
    if (score >= medium) return ArticleLevel::Medium;
    return ArticleLevel::Low;
}

// A display label table: (key, label) rows.
using Label = std::pair<std::string_view, std::string_view>;

// The label of `key`, or nullptr when the table does not list it.
template <std::size_t N>
const std::string_view* find_label(const std::array<Label, N>& table, std::string_view key) {
    for (const auto& [k, v] : table) {
        if (k == key) return &v;
    }
    return nullptr;
}

// The label of `key`, or the key itself when the table does not list it.
template <std::size_t N>
std::string label_or_key(const std::array<Label, N>& table, std::string_view key) {
    const auto* label = find_label(table, key);
    return std::string(label ? *label : key);
}

}  // namespace orvanta
