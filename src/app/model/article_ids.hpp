#pragma once

// The article identifiers the classifiers give their candidates and the later stages look for.

#include <array>
#include <string_view>

namespace orvanta::article_id {

// The generic scorer's three outcomes (their ids come from the rule files; these are the shipped ones
// that the decision stages test for).
inline constexpr std::string_view ARTICLE_2 = "article_2";
inline constexpr std::string_view ARTICLE_7 = "article_7";
inline constexpr std::string_view NON_TAXABLE_MANDATE = "non_taxable_mandate";

// Receipts: sales proceeds and other money.
inline constexpr std::string_view ARTICLE_17_SALES_RECEIPT = "article_17_sales_receipt";
inline constexpr std::string_view ARTICLE_17_NON_SALES_RECEIPT = "article_17_non_sales_receipt";
inline constexpr std::array<std::string_view, 2> ARTICLE_17{ARTICLE_17_SALES_RECEIPT, ARTICLE_17_NON_SALES_RECEIPT};

// Article 1: transfer, land lease, loan, transport.
inline constexpr std::string_view ARTICLE_1_1_TRANSFER = "article_1_1_transfer";
inline constexpr std::string_view ARTICLE_1_2_LAND_LEASE = "article_1_2_land_lease";
inline constexpr std::string_view ARTICLE_1_3_LOAN = "article_1_3_loan";
inline constexpr std::string_view ARTICLE_1_4_TRANSPORT = "article_1_4_transport";
inline constexpr std::array<std::string_view, 4> ARTICLE_1{ARTICLE_1_1_TRANSFER, ARTICLE_1_2_LAND_LEASE,
                                                           ARTICLE_1_3_LOAN, ARTICLE_1_4_TRANSPORT};

inline constexpr std::string_view ARTICLE_5_MERGER = "article_5_merger";
inline constexpr std::string_view ARTICLE_8_DEPOSIT_CERTIFICATE = "article_8_deposit_certificate";
inline constexpr std::string_view ARTICLE_13_GUARANTEE = "article_13_guarantee";
inline constexpr std::string_view ARTICLE_14_DEPOSIT = "article_14_deposit";

// Article 15: assignment of a claim, assumption of a debt.
inline constexpr std::string_view ARTICLE_15_ASSIGNMENT = "article_15_assignment";
inline constexpr std::string_view ARTICLE_15_DEBT_ASSUMPTION = "article_15_debt_assumption";
inline constexpr std::array<std::string_view, 2> ARTICLE_15{ARTICLE_15_ASSIGNMENT, ARTICLE_15_DEBT_ASSUMPTION};

inline constexpr std::string_view ARTICLE_18_PASSBOOK = "article_18_passbook";

}  // namespace orvanta::article_id
