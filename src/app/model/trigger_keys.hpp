/*
 * Declares every trigger key as a compile-time string_view whose text is the constant's name in
 * lower case. The keys are grouped by the stage that raises them and are collected once more in
 * ALL for checks over the whole set. Because the constants are inline, the header can be included
 * in many translation units without duplicate definitions. A new key needs both its constant and
 * an entry in ALL, with the array's count raised, or checks that walk ALL will not see it.
 */
#pragma once

// Every trigger key. The resolver, the article branches and the pipeline raise these; the warning
// generator turns them into texts from the warning rules. Code names a key only through these
// constants, so a misspelt key does not compile, and a test checks that the shipped rules have a
// text for each.

#include <array>
#include <string_view>

namespace orvanta::trigger_key {

// Article 5 branch.
inline constexpr std::string_view ARTICLE5_ARTICLE1_BUSINESS_TRANSFER_OVERLAP =
    "article5_article1_business_transfer_overlap";
// Every value in this file repeats its constant's name in lower case. Renaming a value, not just
// the constant, changes the key that the warning rules must carry. This group holds six keys.
inline constexpr std::string_view ARTICLE5_SHARE_TRANSFER_OVERLAP = "article5_share_transfer_overlap";
inline constexpr std::string_view ARTICLE5_BUSINESS_ALLIANCE_OVERLAP = "article5_business_alliance_overlap";
inline constexpr std::string_view ARTICLE5_MEETING_MINUTES_OVERLAP = "article5_meeting_minutes_overlap";
inline constexpr std::string_view ARTICLE5_ARTICLE7_BASIC_CONTRACT_OVERLAP = "article5_article7_basic_contract_overlap";
inline constexpr std::string_view ARTICLE5_ARTICLE15_ASSIGNMENT_OVERLAP = "article5_article15_assignment_overlap";

// Article 18 branch.
inline constexpr std::string_view ARTICLE18_ELECTRONIC_PASSBOOK = "article18_electronic_passbook";
// Six keys. The two _overlap keys naming articles 14 and 17 have counterparts with the same suffix
// in the article 8 group; each is still a distinct string.
inline constexpr std::string_view ARTICLE18_BALANCE_CERTIFICATE = "article18_balance_certificate";
inline constexpr std::string_view ARTICLE18_STATEMENT_OVERLAP = "article18_statement_overlap";
inline constexpr std::string_view ARTICLE18_CERTIFICATE_OVERLAP = "article18_certificate_overlap";
inline constexpr std::string_view ARTICLE18_ARTICLE14_OVERLAP = "article18_article14_overlap";
inline constexpr std::string_view ARTICLE18_ARTICLE17_OVERLAP = "article18_article17_overlap";

// Article 15 branch.
inline constexpr std::string_view ARTICLE15_PERFORMANCE_ASSUMPTION = "article15_performance_assumption";
// Nine keys, the only group holding both a competing-with key and an under-amount key alongside an
// unknown-amount key.
inline constexpr std::string_view ARTICLE15_SECURITIES_ASSIGNMENT = "article15_securities_assignment";
inline constexpr std::string_view ARTICLE15_NOTICE_ONLY = "article15_notice_only";
inline constexpr std::string_view ARTICLE15_FACTORING = "article15_factoring";
inline constexpr std::string_view ARTICLE15_EMBEDDED_CLAUSE = "article15_embedded_clause";
inline constexpr std::string_view ARTICLE15_COMPETING_WITH_ARTICLE7 = "article15_competing_with_article7";
inline constexpr std::string_view ARTICLE15_COMPETING_WITH_ARTICLE1_OR_13 = "article15_competing_with_article1_or_13";
inline constexpr std::string_view ARTICLE15_UNDER_10000 = "article15_under_10000";
inline constexpr std::string_view ARTICLE15_UNKNOWN_AMOUNT = "article15_unknown_amount";

// Article 8 branch.
inline constexpr std::string_view ARTICLE8_INSTALLMENT_SAVINGS = "article8_installment_savings";
// Six keys. Their suffixes parallel those of the article 18 group above, but they stay separate
// strings and are listed separately in ALL.
inline constexpr std::string_view ARTICLE8_PASSBOOK = "article8_passbook";
inline constexpr std::string_view ARTICLE8_BALANCE_CERTIFICATE = "article8_balance_certificate";
inline constexpr std::string_view ARTICLE8_ARTICLE14_OVERLAP = "article8_article14_overlap";
inline constexpr std::string_view ARTICLE8_ARTICLE17_OVERLAP = "article8_article17_overlap";
inline constexpr std::string_view ARTICLE8_OTHER_SECURITIES = "article8_other_securities";

// Article 14 branch.
inline constexpr std::string_view ARTICLE14_GOODS_OR_WAREHOUSE = "article14_goods_or_warehouse";
// Five keys, the smallest of the article groups.
inline constexpr std::string_view ARTICLE14_SAVINGS_CERTIFICATE = "article14_savings_certificate";
inline constexpr std::string_view ARTICLE14_RECEIPT_OVERLAP = "article14_receipt_overlap";
inline constexpr std::string_view ARTICLE14_TRUST_OR_SECURITY = "article14_trust_or_security";
inline constexpr std::string_view ARTICLE14_TRANSACTION_DEPOSIT = "article14_transaction_deposit";

// Article 13 branch.
inline constexpr std::string_view ARTICLE13_PRODUCT_WARRANTY = "article13_product_warranty";
// Seven keys. The two article 13 title comparisons live in the resolver-frame group further down,
// so searching this group alone misses them.
inline constexpr std::string_view ARTICLE13_EMPLOYMENT_GUARANTEE = "article13_employment_guarantee";
inline constexpr std::string_view ARTICLE13_GUARANTEE_COMMISSION = "article13_guarantee_commission";
inline constexpr std::string_view ARTICLE13_INDEMNITY_CONTRACT = "article13_indemnity_contract";
inline constexpr std::string_view ARTICLE13_EMBEDDED_CLAUSE = "article13_embedded_clause";
inline constexpr std::string_view ARTICLE13_COMPETING_WITH_ARTICLE1 = "article13_competing_with_article1";
inline constexpr std::string_view ARTICLE13_COMPETING_WITH_ARTICLE7 = "article13_competing_with_article7";

// Article 1 branch.
inline constexpr std::string_view ARTICLE1_EXCLUSION_TERM = "article1_exclusion_term";
// Six keys, including its own under-amount and unknown-amount keys that are distinct from the
// article 15 and article 17 ones.
inline constexpr std::string_view ARTICLE1_UNDER_10000 = "article1_under_10000";
inline constexpr std::string_view ARTICLE1_COMPETING_WITH_ARTICLE7 = "article1_competing_with_article7";
inline constexpr std::string_view ARTICLE1_COMPETING_WITH_ARTICLE2 = "article1_competing_with_article2";
inline constexpr std::string_view ARTICLE1_DEBT_ACKNOWLEDGEMENT = "article1_debt_acknowledgement";
inline constexpr std::string_view ARTICLE1_UNKNOWN_AMOUNT = "article1_unknown_amount";

// Receipt (article 17) branch.
inline constexpr std::string_view ARTICLE17_NON_BUSINESS_RECEIPT = "article17_non_business_receipt";
// Eight keys, the largest article group; three of them concern the amount or the sales
// distinction.
inline constexpr std::string_view ARTICLE17_UNDER_50000 = "article17_under_50000";
inline constexpr std::string_view ARTICLE17_ELECTRONIC_ONLY = "article17_electronic_only";
inline constexpr std::string_view ARTICLE17_ELECTRONIC_RECEIPT = "article17_electronic_receipt";
inline constexpr std::string_view ARTICLE17_CARD_PAYMENT = "article17_card_payment";
inline constexpr std::string_view ARTICLE17_UNKNOWN_AMOUNT = "article17_unknown_amount";
inline constexpr std::string_view ARTICLE17_SALES_OR_NON_SALES_UNKNOWN = "article17_sales_or_non_sales_unknown";
inline constexpr std::string_view ARTICLE17_MIXED_SALES_NON_SALES = "article17_mixed_sales_non_sales";

// The resolver's frame: the article 13 pre-branches, the flags and the generic fallback.
inline constexpr std::string_view ARTICLE13_VS_ARTICLE2_UKEOI_TITLE = "article13_vs_article2_ukeoi_title";
// Eleven keys not tied to a single article branch, including the two article 13 title comparisons.
inline constexpr std::string_view ARTICLE13_VS_ARTICLE1_LOAN_TITLE = "article13_vs_article1_loan_title";
inline constexpr std::string_view CHANGE_AGREEMENT_DETECTED = "change_agreement_detected";
inline constexpr std::string_view REFERENCE_TERM_DETECTED = "reference_term_detected";
inline constexpr std::string_view ELECTRONIC_CONTRACT_ONLY = "electronic_contract_only";
inline constexpr std::string_view ORDER_DOC_LOW_FORMATION = "order_doc_low_formation";
inline constexpr std::string_view ARTICLE2_HIGH_AND_ARTICLE7_HIGH = "article2_high_and_article7_high";
inline constexpr std::string_view MANDATE_HIGH_AND_ARTICLE2_HIGH = "mandate_high_and_article2_high";
inline constexpr std::string_view ALL_CANDIDATES_LOW = "all_candidates_low";
inline constexpr std::string_view ORDER_DOC_OFFER_TAX_WITHHELD = "order_doc_offer_tax_withheld";
inline constexpr std::string_view QUOTATION_NO_CONTRACT_TAX = "quotation_no_contract_tax";

// The pipeline's risk adjustments after the resolution.
inline constexpr std::string_view ORDER_DOC_WITH_ACCEPTANCE_COLUMNS = "order_doc_with_acceptance_columns";
// Four keys, all raised after resolution by the pipeline's risk adjustments.
inline constexpr std::string_view IMPORTANT_CHANGE_DETECTED = "important_change_detected";
inline constexpr std::string_view REDUCED_TAX_CANDIDATE_UNKNOWN_DATE = "reduced_tax_candidate_unknown_date";
inline constexpr std::string_view ARTICLE7_VS_ARTICLE2_COMPLETION_OVERLAP = "article7_vs_article2_completion_overlap";

// Lists all 68 keys once each, in declaration order, group by group. The size must equal the
// number of entries. Too few entries compile but leave trailing empty views in the set. Too many
// entries fail to compile. A constant left out here stays usable in code but is missing from any
// check over ALL.
inline constexpr std::array<std::string_view, 68> ALL{
    ARTICLE5_ARTICLE1_BUSINESS_TRANSFER_OVERLAP,
    ARTICLE5_SHARE_TRANSFER_OVERLAP,
    ARTICLE5_BUSINESS_ALLIANCE_OVERLAP,
    ARTICLE5_MEETING_MINUTES_OVERLAP,
    ARTICLE5_ARTICLE7_BASIC_CONTRACT_OVERLAP,
    ARTICLE5_ARTICLE15_ASSIGNMENT_OVERLAP,
    ARTICLE18_ELECTRONIC_PASSBOOK,
    ARTICLE18_BALANCE_CERTIFICATE,
    ARTICLE18_STATEMENT_OVERLAP,
    ARTICLE18_CERTIFICATE_OVERLAP,
    ARTICLE18_ARTICLE14_OVERLAP,
    ARTICLE18_ARTICLE17_OVERLAP,
    ARTICLE15_PERFORMANCE_ASSUMPTION,
    ARTICLE15_SECURITIES_ASSIGNMENT,
    ARTICLE15_NOTICE_ONLY,
    ARTICLE15_FACTORING,
    ARTICLE15_EMBEDDED_CLAUSE,
    ARTICLE15_COMPETING_WITH_ARTICLE7,
    ARTICLE15_COMPETING_WITH_ARTICLE1_OR_13,
    ARTICLE15_UNDER_10000,
    ARTICLE15_UNKNOWN_AMOUNT,
    ARTICLE8_INSTALLMENT_SAVINGS,
    ARTICLE8_PASSBOOK,
    ARTICLE8_BALANCE_CERTIFICATE,
    ARTICLE8_ARTICLE14_OVERLAP,
    ARTICLE8_ARTICLE17_OVERLAP,
    ARTICLE8_OTHER_SECURITIES,
    ARTICLE14_GOODS_OR_WAREHOUSE,
    ARTICLE14_SAVINGS_CERTIFICATE,
    ARTICLE14_RECEIPT_OVERLAP,
    ARTICLE14_TRUST_OR_SECURITY,
    ARTICLE14_TRANSACTION_DEPOSIT,
    ARTICLE13_PRODUCT_WARRANTY,
    ARTICLE13_EMPLOYMENT_GUARANTEE,
    ARTICLE13_GUARANTEE_COMMISSION,
    ARTICLE13_INDEMNITY_CONTRACT,
    ARTICLE13_EMBEDDED_CLAUSE,
    ARTICLE13_COMPETING_WITH_ARTICLE1,
    ARTICLE13_COMPETING_WITH_ARTICLE7,
    ARTICLE1_EXCLUSION_TERM,
    ARTICLE1_UNDER_10000,
    ARTICLE1_COMPETING_WITH_ARTICLE7,
    ARTICLE1_COMPETING_WITH_ARTICLE2,
    ARTICLE1_DEBT_ACKNOWLEDGEMENT,
    ARTICLE1_UNKNOWN_AMOUNT,
    ARTICLE17_NON_BUSINESS_RECEIPT,
    ARTICLE17_UNDER_50000,
    ARTICLE17_ELECTRONIC_ONLY,
    ARTICLE17_ELECTRONIC_RECEIPT,
    ARTICLE17_CARD_PAYMENT,
    ARTICLE17_UNKNOWN_AMOUNT,
    ARTICLE17_SALES_OR_NON_SALES_UNKNOWN,
    ARTICLE17_MIXED_SALES_NON_SALES,
    ARTICLE13_VS_ARTICLE2_UKEOI_TITLE,
    ARTICLE13_VS_ARTICLE1_LOAN_TITLE,
    CHANGE_AGREEMENT_DETECTED,
    REFERENCE_TERM_DETECTED,
    ELECTRONIC_CONTRACT_ONLY,
    ORDER_DOC_LOW_FORMATION,
    ARTICLE2_HIGH_AND_ARTICLE7_HIGH,
    MANDATE_HIGH_AND_ARTICLE2_HIGH,
    ALL_CANDIDATES_LOW,
    ORDER_DOC_OFFER_TAX_WITHHELD,
    QUOTATION_NO_CONTRACT_TAX,
    ORDER_DOC_WITH_ACCEPTANCE_COLUMNS,
    IMPORTANT_CHANGE_DETECTED,
    REDUCED_TAX_CANDIDATE_UNKNOWN_DATE,
    ARTICLE7_VS_ARTICLE2_COMPLETION_OVERLAP,
};

}  // namespace orvanta::trigger_key
