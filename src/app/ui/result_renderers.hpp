#pragma once

// The result panel's content as functions of the records: the summary bar and the six tabs, each
// tab written into a QTextDocument, so that they are testable without a window.

#include <QColor>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/result_model.hpp"

class QTextDocument;

namespace orvanta {

// What the panel shows: one document or a set. `multi` is absent for one document.
struct PanelContent {
    std::span<const DeterminationResult> documents;
    const MultiDeterminationResult* multi = nullptr;
    std::string_view disclaimer;
    // Tab 6's checklists in document order; nullptr for a document without one.
    std::vector<const PracticalChecklist*> checklists;
};

// The content of one result; it refers to `result`, which must outlive it.
PanelContent panel_content(const DeterminationResult& result);
// The content of a set; it refers to `multi`, which must outlive it.
PanelContent panel_content(const MultiDeterminationResult& multi);

enum class ResultTab { Overview, Documents, Relations, AmountComplement, Evidence, Disclaimer };

inline constexpr std::array<ResultTab, 6> RESULT_TABS{ResultTab::Overview,  ResultTab::Documents,
                                                      ResultTab::Relations, ResultTab::AmountComplement,
                                                      ResultTab::Evidence,  ResultTab::Disclaimer};

// "① 総合判定" … "⑥ 免責・注意事項" as the tab bar shows them.
std::string_view result_tab_title(ResultTab tab);

// Replaces the text of `document` with the tab's rendering of `content`.
void render_result_tab(ResultTab tab, const PanelContent& content, QTextDocument& document);

// The riskiest document (HIGH_RISK, CAUTION, UNKNOWN, SAFE; the earliest among equals), or
// nullopt for none.
std::optional<std::size_t> head_document(std::span<const DeterminationResult> documents);

// What the summary bar shows.
struct SummaryBar {
    std::string risk_text = "—";
    QColor risk_colour{0x7f, 0x8c, 0x8d};
    std::string tax_text = "—";
    std::string count_text = "—";
};

// The summary of the head document, with the number of documents.
SummaryBar summary_bar(std::span<const DeterminationResult> documents);

}  // namespace orvanta
