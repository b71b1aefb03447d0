#pragma once

// The stated amount of a receipt, read from the forms receipts use: 金…円也, 領収金額, お預かり,
// 合計, a tax-excluded amount beside the consumption tax, and the proviso (但し…として). Where the
// consumption tax is stated separately the stated amount is the amount without it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

struct ReceiptAmount {
    // The stated amount chosen for the receipt.
    std::optional<std::int64_t> amount_yen;
    std::optional<std::int64_t> total;
    // Read, or derived from a total and the consumption tax inside it.
    std::optional<std::int64_t> tax_excluded;
    std::optional<std::int64_t> consumption_tax;
    // What the payment was for (the proviso); for information only.
    std::string note_kind;
    // The whole matched texts: total, tax-excluded amount, consumption tax.
    std::vector<std::string> raw_hits;
    // Why `amount_yen` was chosen.
    std::string reason;
};

// Empty text gives the record with its defaults. Reads no rule file: the patterns are fixed.
ReceiptAmount extract_receipt_amount(std::string_view text);

}  // namespace orvanta
