#pragma once

// The view of a determination in the middle of the main window: a summary bar (risk, tax, number
// of documents) over six tabs of read-only styled text. It shows one result or one set, keeps what
// it shows alive, and never changes a record. A tab is written when it is first shown (or read
// through tab_text) after each show or clear, so that a large set fills only the open tab at once.

#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "app/model/result_model.hpp"
#include "app/ui/result_renderers.hpp"

class QLabel;
class QTabWidget;
class QTextBrowser;

namespace orvanta {

class ResultPanel : public QWidget {
    Q_OBJECT

public:
    // Object names of the summary bar's value labels and the tab area.
    static constexpr const char* RISK_BADGE_NAME = "riskBadge";
    static constexpr const char* TAX_VALUE_NAME = "taxValue";
    static constexpr const char* DOCUMENT_COUNT_NAME = "documentCount";
    static constexpr const char* RESULT_TEXT_NAME = "resultText";

    explicit ResultPanel(QWidget* parent = nullptr);

    using QWidget::show;
    // One document: it becomes the current result and the current set is dropped. The reference
    // forms keep a copy.
    void show(const DeterminationResult& result);
    void show(std::shared_ptr<const DeterminationResult> result);
    // A set: it becomes the current set, its first document (if any) the current result; the
    // summary shows the riskiest document.
    void show_multi(const MultiDeterminationResult& multi);
    void show_multi(std::shared_ptr<const MultiDeterminationResult> multi);
    // Drops both, the summary back to "—", all six tabs empty.
    void clear();

    // What is shown, or nullptr.
    std::shared_ptr<const DeterminationResult> current_result() const { return current_; }
    std::shared_ptr<const MultiDeterminationResult> current_multi_result() const { return current_multi_; }

    // The tab area and the text of one tab, written if it was not yet.
    QTabWidget* tabs() const { return tabs_; }
    QTextBrowser* tab_text(ResultTab tab) const;

private:
    // Shows `content` (nothing when absent): the summary now, the open tab now, the others when
    // they are opened.
    void set_content(std::optional<PanelContent> content);
    void render_tab(int index) const;
    void set_summary(const SummaryBar& bar);

    std::shared_ptr<const DeterminationResult> current_;
    std::shared_ptr<const MultiDeterminationResult> current_multi_;
    QLabel* risk_badge_ = nullptr;
    QLabel* tax_value_ = nullptr;
    QLabel* document_count_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::array<QTextBrowser*, RESULT_TABS.size()> texts_{};
    // What the tabs show; it refers to the results held above.
    std::optional<PanelContent> content_;
    // Tabs not yet written since the last show or clear.
    mutable std::array<bool, RESULT_TABS.size()> stale_{};
};

}  // namespace orvanta
