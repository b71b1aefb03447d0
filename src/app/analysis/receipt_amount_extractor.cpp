#include "app/analysis/receipt_amount_extractor.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/base/regex.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// After a label: blanks, an optional colon, blanks, the number run (ASCII or full-width digits and
// commas, captured), blanks, 円 — or the run after a yen sign, as most receipts write it (¥88,000-,
// ¥1,650,000.-, ¥1,650,000(税込)), where a decimal part, a further digit or a hyphen before a digit
// (a code, a range) makes it no amount.
constexpr std::string_view LABELLED_AMOUNT =
    R"(\s*[:：]?\s*(?|([0-9０-９,，]+)\s*円|[¥￥]\s*([0-9０-９,，]+)(?=\.-|-(?![0-9０-９])|(?![0-9０-９,，.\-]))))";

// The totals, tried in this order; the first pattern that yields a number wins, wherever it stands.
// Only 金…円也 has a form of its own; the others are a label and a labelled amount.
constexpr std::string_view KIN_YEN_NARI = R"(金\s*([0-9０-９,，]+)\s*円\s*也)";
constexpr std::array<std::string_view, 5> TOTAL_LABELS{"領収金額", "受領金額", "お?預かり", "入金額", "合計"};

constexpr std::array<std::string_view, 4> TAX_EXCLUDED_LABELS{"税抜", "本体価格", "税抜金額", "税抜価格"};

constexpr std::array<std::string_view, 3> TAX_LABELS{"内消費税", "うち消費税", "消費税"};
// 消費税等 and 消費税額等 (the tax with its local part), and a rate in brackets (消費税(10%)), are the
// usual wording on receipts: they state the tax separately as much as 消費税 and 消費税額 do.
constexpr std::string_view TAX_LABEL_SUFFIX = R"((?:等|額等?)?(?:\s*\(\s*\d+(?:\.\d+)?\s*%(?:対象)?\s*\))?)";

// The proviso: 但(し), then the shortest run up to として, に充当, まで, the line end, 。 or the end.
constexpr std::string_view TADASHI_PATTERN = R"(但し?\s*[:：]?\s*([^\n。]+?)(?=として|に充当|まで|\n|。|\z))";

template <std::size_t N>
std::vector<Regex> labelled(const std::array<std::string_view, N>& labels, std::string_view label_suffix = {}) {
    std::vector<Regex> out;
    out.reserve(N);
    for (std::string_view label : labels) {
        out.emplace_back(std::string(label) + std::string(label_suffix) + std::string(LABELLED_AMOUNT));
    }
    return out;
}

// A yen-sign amount with no label (the amount line of a hand-written receipt) is the total only
// when no labelled total is found.
constexpr std::string_view YEN_SIGN_AMOUNT = R"([¥￥]\s*([0-9０-９,，]+)(?=\.-|-(?![0-9０-９])|(?![0-9０-９,，.\-])))";

std::vector<Regex> total_patterns() {
    std::vector<Regex> out;
    out.reserve(2 + TOTAL_LABELS.size());
    out.emplace_back(KIN_YEN_NARI);
    for (Regex& re : labelled(TOTAL_LABELS)) out.push_back(std::move(re));
    out.emplace_back(YEN_SIGN_AMOUNT);
    return out;
}

struct Found {
    std::optional<std::int64_t> value;
    std::string raw;
};

// The first pattern whose leftmost match holds a readable number; later matches of the same
// pattern are not tried.
Found first_match(std::string_view text, const std::vector<Regex>& patterns) {
    for (const Regex& re : patterns) {
        const auto m = re.search(text);
        if (!m) continue;
        if (auto value = number_text_to_int(m->str(1))) return {value, std::string(m->str())};
    }
    return {};
}

// Row by row, the first that fits: a separately stated tax leaves the amount without it.
void choose_amount(ReceiptAmount& r) {
    if (r.tax_excluded && r.consumption_tax) {
        r.amount_yen = r.tax_excluded;
        r.reason = "税抜額と消費税額が区分記載されているため、税抜額を記載金額として採用";
    } else if (r.tax_excluded) {
        r.amount_yen = r.tax_excluded;
        r.reason = "税抜額の区分記載があるため、税抜額を記載金額として採用";
    } else if (r.total && r.consumption_tax && *r.total - *r.consumption_tax > 0) {
        r.amount_yen = *r.total - *r.consumption_tax;
        r.tax_excluded = r.amount_yen;
        r.reason = "内消費税額の区分記載から、税抜額を記載金額として採用（合計−内消費税）";
    } else if (r.total && r.consumption_tax) {
        r.amount_yen = r.total;
        r.reason = "内消費税の逆算が不能のため、総額を記載金額として採用";
    } else if (r.total) {
        r.amount_yen = r.total;
        r.reason = "税抜・消費税の区分記載がないため、領収金額（総額）を記載金額として採用";
    }
}

}  // namespace

ReceiptAmount extract_receipt_amount(std::string_view text) {
    ReceiptAmount r;
    if (text.empty()) return r;
    static const std::vector<Regex> totals = total_patterns();
    static const std::vector<Regex> tax_excluded = labelled(TAX_EXCLUDED_LABELS);
    static const std::vector<Regex> taxes = labelled(TAX_LABELS, TAX_LABEL_SUFFIX);
    static const Regex tadashi(TADASHI_PATTERN);

    const auto record = [&](const Found& found, std::optional<std::int64_t>& field) {
        if (!found.value) return;
        field = found.value;
        r.raw_hits.push_back(found.raw);
    };
    record(first_match(text, totals), r.total);
    record(first_match(text, tax_excluded), r.tax_excluded);
    record(first_match(text, taxes), r.consumption_tax);
    choose_amount(r);
    if (const auto m = tadashi.search(text)) r.note_kind = std::string(strip(m->str(1)));
    return r;
}

}  // namespace orvanta
