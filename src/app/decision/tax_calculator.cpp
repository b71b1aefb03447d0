/*
 * Computes the stamp-duty figure and its explaining note for one article id from the rule set's
 * tax tables. calculate_tax tries the ids in a fixed order: the six fixed-tax articles, the
 * non-taxable mandate, article 15, article 1, article 17, article 2, and otherwise an
 * unsupported-id note. Each branch reads its table through table_of. The tiered articles share
 * lookup_article2_tax, which applies the non-taxable threshold before lookup_tier_tax walks the
 * tiers in order. A tax of nullopt means no figure can be stated, and the note then says why.
 */
#include "app/decision/tax_calculator.hpp"

#include <algorithm>
#include <array>

#include "app/base/text_util.hpp"
#include "app/model/article_ids.hpp"

namespace orvanta {

namespace {

namespace id = article_id;

// Fallbacks that int_or uses when a table leaves a key out; the receipt threshold is read only by
// article17_tax, the general one by the other amount-based branches.
constexpr std::int64_t DEFAULT_NON_TAXABLE_BELOW = 10000;
constexpr std::int64_t DEFAULT_RECEIPT_NON_TAXABLE_BELOW = 50000;
constexpr std::int64_t DEFAULT_NO_AMOUNT_TAX = 200;
constexpr std::int64_t DEFAULT_ART15_FIXED_TAX = 200;

// One row of the fixed-tax table: the id matched exactly by calculate_tax and
// is_fixed_tax_article, the note returned when the rule table lacks fixed_tax, and the note
// returned with the figure.
struct FixedTaxArticle {
    std::string_view article_id;
    std::string_view missing_note;
    std::string_view note;
};

// The notes name the statutory figures; the returned tax follows the table.
constexpr std::array<FixedTaxArticle, 6> FIXED_TAX_ARTICLES{{
    {id::ARTICLE_7, "第7号の固定税額が定義されていません。", "第7号文書は記載金額にかかわらず固定 4,000 円。"},
    {id::ARTICLE_8_DEPOSIT_CERTIFICATE, "第8号の固定税額が定義されていません。",
     "第8号文書（預貯金証書）は記載金額にかかわらず固定 200 円。預入金額・預金額は税額に影響しません。"},
    {id::ARTICLE_18_PASSBOOK, "第18号の固定税額が定義されていません。",
     "第18号文書（預貯金通帳等）は 1 冊につき年 200 円。暦年中、毎年 4 月 1 日基準で課税。月割計算なし。"
     "記載残高・入出金額は税額に影響しません。"},
    {id::ARTICLE_5_MERGER, "第5号の固定税額が定義されていません。",
     "第5号文書（合併契約書・吸収分割契約書・新設分割計画書）は 1 通につき 40,000 円。"
     "記載金額・合併比率・分割比率には依存しません。"},
    {id::ARTICLE_14_DEPOSIT, "第14号の固定税額が定義されていません。",
     "第14号文書（金銭又は有価証券の寄託に関する契約書）は記載金額に かかわらず固定 200 円。"
     "寄託金額・預託金額は税額に影響しません。"},
    {id::ARTICLE_13_GUARANTEE, "第13号の固定税額が定義されていません。",
     "第13号文書（債務の保証に関する契約書）は記載金額にかかわらず 固定 200 円。"
     "保証限度額・極度額は税額に影響しません。"},
}};

// Exact comparison against each id of a grouped article such as article_id::ARTICLE_1; N is
// deduced from the array.
template <std::size_t N>
bool contains_id(const std::array<std::string_view, N>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Shared by articles 1 and 2 whenever the tiered lookup returns 0.
constexpr std::string_view UNDER_10000_NOTE = "記載金額が 1 万円未満のため非課税です。";

// A missing table reads as an empty one, so the defaults apply.
const RuleValue& table_of(const RuleSet& rules, std::string_view name) {
    return section(rules.tax_tables(), name);
}

// The tiered lookup: non-taxable below the threshold, then the first matching tier, else the
// tax for a document without a stated amount.
std::int64_t lookup_article2_tax(const RuleValue& table, std::int64_t amount) {
    // With the default threshold an amount of 9,999 returns 0 here before any tier is read, while
    // 10,000 goes on to the tiers.
    if (amount < int_or(table, "non_taxable_below", DEFAULT_NON_TAXABLE_BELOW)) return 0;
    // An amount that no tier bounds, or a table without a tiers list, falls to the no-amount tax
    // rather than to 0.
    if (auto tax = lookup_tier_tax(list_at(table, "tiers"), amount)) return *tax;
    return int_or(table, "no_amount_tax", DEFAULT_NO_AMOUNT_TAX);
}

// The figure comes only from the article's own table, with no default; the FixedTaxArticle row
// supplies just the notes, so a missing fixed_tax gives no figure.
TaxCalculation fixed_tax(const RuleSet& rules, const FixedTaxArticle& article) {
    const auto tax = optional_int(table_of(rules, article.article_id), "fixed_tax");
    if (!tax) return {std::nullopt, std::string(article.missing_note)};
    return {tax, std::string(article.note)};
}

// Article 15 is not tiered. An unknown amount still gets a shown figure, the no-amount tax, where
// articles 1, 2 and 17 return nullopt; below the threshold it is 0, and otherwise one fixed
// figure.
TaxCalculation article15_tax(const RuleValue& table, const std::optional<AmountCandidate>& amount) {
    if (!is_known_amount(amount)) {
        const std::int64_t no_amount = int_or(table, "no_amount_tax", DEFAULT_NO_AMOUNT_TAX);
        return {no_amount, "第15号文書の契約金額が確定できないため、記載金額のないものとして " +
                               std::to_string(no_amount) + " 円候補で表示します。"};
    }
    const std::int64_t value = *amount->value;
    if (value < int_or(table, "non_taxable_below", DEFAULT_NON_TAXABLE_BELOW)) {
        return {0, "契約金額が 1 万円未満のため非課税です。"};
    }
    const std::int64_t fixed = int_or(table, "fixed_tax_above_threshold", DEFAULT_ART15_FIXED_TAX);
    return {fixed, "第15号文書（契約金額 " + format_yen(value) + " 円）の税額は " + std::to_string(fixed) +
                       " 円（金額の大小にかかわらず一律）。"};
}

// Every article 1 sub-id reads the shared article_1_common table; an absent or empty table gives
// no figure, and this is checked before the amount.
TaxCalculation article1_tax(const RuleSet& rules, const std::optional<AmountCandidate>& amount) {
    const RuleValue& table = table_of(rules, "article_1_common");
    if (table.empty()) return {std::nullopt, "第1号共通税額表が定義されていません。"};
    if (!is_known_amount(amount)) {
        return {
            std::nullopt,
            "第1号文書の記載金額が確定できません。記載金額のない契約書として 扱う場合は 200 円ですが、要確認です。"};
    }
    const std::int64_t tax = lookup_article2_tax(table, *amount->value);
    // Any 0 from the lookup, whether from the threshold or a matched tier with tax 0, gets the
    // under-threshold note.
    if (tax == 0) return {0, std::string(UNDER_10000_NOTE)};
    return {tax, "記載金額 " + format_yen(*amount->value) + " 円に対する第1号文書の税額です。"};
}

// Receipts apply their own threshold first. With default tables an amount of 30,000 returns 0
// here, although lookup_article2_tax alone would zero it only below 10,000; amounts at or above
// the threshold go through the same tiered lookup.
TaxCalculation article17_tax(const RuleValue& table, const std::optional<AmountCandidate>& amount) {
    if (!is_known_amount(amount)) {
        return {std::nullopt,
                "受取書の記載金額が確定できません。記載金額のない受取書として 扱う場合は 200 円ですが、"
                "内容により非課税の可能性もあるため要確認。"};
    }
    const std::int64_t value = *amount->value;
    if (value < int_or(table, "non_taxable_below", DEFAULT_RECEIPT_NON_TAXABLE_BELOW)) {
        return {0, "受取金額が 5 万円未満のため非課税です。"};
    }
    return {lookup_article2_tax(table, value), "記載金額 " + format_yen(value) + " 円に対する第17号文書の税額です。"};
}

TaxCalculation article2_tax(const RuleValue& table, const std::optional<AmountCandidate>& amount) {
    if (!is_known_amount(amount)) {
        return {std::nullopt,
                "記載金額が確定できません。記載金額のない契約書として扱う場合は 200 円ですが、"
                "引用先文書・個別契約等により記載金額が変動する可能性があります。要確認。"};
    }
    const std::int64_t tax = lookup_article2_tax(table, *amount->value);
    if (tax == 0) return {0, std::string(UNDER_10000_NOTE)};
    return {tax, "記載金額 " + format_yen(*amount->value) + " 円に対する第2号文書の税額です。"};
}

}  // namespace

// A tier with neither bound matches every amount and ends the search wherever it stands, and a
// matched tier without a tax key gives 0. Example: tiers (10000, 50000] and (50000, none] put
// 50,000 in the first tier and 50,001 in the second.
std::optional<std::int64_t> lookup_tier_tax(const RuleValue& tiers, std::int64_t amount) {
    // A tiers value that is not a list means no tier applies.
    if (!tiers.is_list()) return std::nullopt;
    for (const auto& tier : tiers.as_list()) {
        const auto min_exclusive = optional_int(tier, "min_exclusive");
        const auto max_inclusive = optional_int(tier, "max_inclusive");
        if (min_exclusive && amount <= *min_exclusive) continue;
        if (max_inclusive && amount > *max_inclusive) continue;
        return int_or(tier, "tax", 0);
    }
    return std::nullopt;
}

bool is_fixed_tax_article(std::string_view article_id) {
    return std::any_of(FIXED_TAX_ARTICLES.begin(), FIXED_TAX_ARTICLES.end(),
                       [article_id](const FixedTaxArticle& a) { return a.article_id == article_id; });
}

// The table's no_amount_tax, or the default when the table or the key is absent.
std::int64_t no_amount_tax(const RuleSet& rules, std::string_view table_name) {
    return int_or(table_of(rules, table_name), "no_amount_tax", DEFAULT_NO_AMOUNT_TAX);
}

TaxCalculation calculate_tax(std::string_view article_id, const std::optional<AmountCandidate>& primary_amount,
                             const RuleSet& rules) {
    // Fixed-tax ids are matched first, so they never reach the amount-based branches.
    for (const auto& fixed : FIXED_TAX_ARTICLES) {
        if (article_id == fixed.article_id) return fixed_tax(rules, fixed);
    }
    if (article_id == id::NON_TAXABLE_MANDATE) {
        return {0, "委任・準委任契約は印紙税の課税文書ではありません（不課税）。"};
    }
    if (contains_id(id::ARTICLE_15, article_id)) {
        // Article 15 and 17 ids each read the table named by the id itself, while article 1 ids
        // share one table inside article1_tax.
        return article15_tax(table_of(rules, article_id), primary_amount);
    }
    if (contains_id(id::ARTICLE_1, article_id)) return article1_tax(rules, primary_amount);
    if (contains_id(id::ARTICLE_17, article_id)) {
        return article17_tax(table_of(rules, article_id), primary_amount);
    }
    if (article_id == id::ARTICLE_2) return article2_tax(table_of(rules, article_id), primary_amount);
    // An id no branch handles gives no figure, and the note names the id.
    return {std::nullopt, "未対応の article_id: " + std::string(article_id)};
}

}  // namespace orvanta
