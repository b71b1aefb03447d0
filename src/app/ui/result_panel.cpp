/*
 * Builds the result panel and fills its tabs lazily. show, show_multi and clear all end in
 * set_content, which stores a PanelContent, redraws the summary bar, marks every tab stale and
 * renders only the open tab. Switching tab or calling tab_text renders a stale tab on demand
 * through render_tab. The PanelContent points into the results held in current_ and
 * current_multi_, so those must be assigned before the content is built from them and must stay
 * alive while it is shown.
 */
#include "app/ui/result_panel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/ui/styled_text.hpp"
#include "app/ui/ui_style.hpp"

namespace orvanta {
namespace {

// A string_view need not end in a terminator, so its length is passed explicitly.
QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* add_label(QHBoxLayout* layout, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setFont(ui_font(13));
    layout->addWidget(label);
    return label;
}

// setOpenLinks(false) keeps a clicked anchor from replacing the tab's document with the link
// target.
QTextBrowser* make_result_text(QWidget* parent) {
    auto* text = new QTextBrowser(parent);
    text->setObjectName(ResultPanel::RESULT_TEXT_NAME);
    text->setOpenLinks(false);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setFrameShape(QFrame::NoFrame);
    // The widget's font is the document's default font: keep it the tabs' 13 points.
    text->setFont(ui_font(13));
    text->setStyleSheet(
        QStringLiteral("QTextBrowser { background-color: %1; }").arg(to_qstring(RESULT_TEXT_BACKGROUND)));
    return text;
}

}  // namespace

ResultPanel::ResultPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* summary = new QHBoxLayout;
    summary->setSpacing(10);
    add_label(summary, "リスク区分：", this);
    risk_badge_ = add_label(summary, "—", this);
    risk_badge_->setObjectName(RISK_BADGE_NAME);
    risk_badge_->setFont(ui_font(13, true));
    add_label(summary, "推定税額：", this);
    tax_value_ = add_label(summary, "—", this);
    tax_value_->setObjectName(TAX_VALUE_NAME);
    tax_value_->setFont(ui_font(14, true));
    add_label(summary, "文書数：", this);
    document_count_ = add_label(summary, "—", this);
    document_count_->setObjectName(DOCUMENT_COUNT_NAME);
    summary->addStretch(1);
    column->addLayout(summary);

    tabs_ = new QTabWidget(this);
    // Each texts_ entry and each tab index follow RESULT_TABS order, so an index from
    // currentChanged selects the matching texts_ and stale_ entries directly.
    for (std::size_t i = 0; i < RESULT_TABS.size(); ++i) {
        texts_[i] = make_result_text(tabs_);
        tabs_->addTab(texts_[i], to_qstring(result_tab_title(RESULT_TABS[i])));
    }
    column->addWidget(tabs_, 1);
    // A tab switch only writes the newly shown tab when it is stale; tabs already written since
    // the last set_content are left as they are.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { render_tab(index); });
    // Starts the panel empty through the same path as a later clear, so the summary and the open
    // tab begin in their cleared state.
    clear();
}

QTextBrowser* ResultPanel::tab_text(ResultTab tab) const {
    const auto index = static_cast<int>(tab);
    // Rendering first means a caller can read a tab that was never opened and still get its text.
    render_tab(index);
    return texts_[static_cast<std::size_t>(index)];
}

void ResultPanel::show(const DeterminationResult& result) {
    // The reference is copied into a panel-owned object because the content must point into
    // something that lives as long as it is shown.
    show(std::make_shared<const DeterminationResult>(result));
}

void ResultPanel::show(std::shared_ptr<const DeterminationResult> result) {
    current_multi_.reset();
    current_ = std::move(result);
    // current_ is assigned before panel_content runs, so the content points into the panel's own
    // object and not into the argument.
    set_content(panel_content(*current_));
}

void ResultPanel::show_multi(const MultiDeterminationResult& multi) {
    show_multi(std::make_shared<const MultiDeterminationResult>(multi));
}

void ResultPanel::show_multi(std::shared_ptr<const MultiDeterminationResult> multi) {
    current_multi_ = std::move(multi);
    // The first document shares the set's lifetime instead of being copied again.
    current_ = current_multi_->documents.empty()
                   ? nullptr
                   : std::shared_ptr<const DeterminationResult>(current_multi_, &current_multi_->documents.front());
    set_content(panel_content(*current_multi_));
}

void ResultPanel::clear() {
    current_.reset();
    current_multi_.reset();
    set_content(std::nullopt);
}

void ResultPanel::set_content(std::optional<PanelContent> content) {
    content_ = std::move(content);
    // Without content the summary is rebuilt from a default-built SummaryBar.
    set_summary(content_ ? summary_bar(content_->documents) : SummaryBar{});
    // Every tab is marked stale so that a tab written for the previous result is rewritten when
    // next viewed instead of showing old text.
    stale_.fill(true);
    render_tab(tabs_->currentIndex());
}

void ResultPanel::render_tab(int index) const {
    // currentIndex is -1 when there are no tabs, and any index outside RESULT_TABS is ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= RESULT_TABS.size()) return;
    const auto i = static_cast<std::size_t>(index);
    // The flag is cleared before writing, so a tab written once is not rewritten until the next
    // set_content.
    if (!stale_[i]) return;
    stale_[i] = false;
    if (content_) {
        // Written apart from the view, then handed to it: the view starts at the top and lays out
        // what it shows, the rest in steps. Rewriting the shown document, or moving its cursor
        // back to the top afterwards, laid the whole text out at once.
        QTextBrowser* view = texts_[i];
        // The new document is parented to the view, so the view deletes it later when it is
        // replaced here or when the view goes.
        auto* document = new QTextDocument(view);
        render_result_tab(RESULT_TABS[i], *content_, *document);
        QTextDocument* previous = view->document();
        // The view deletes only the document it made itself.
        const bool previous_is_ours = previous->parent() == view;
        view->setDocument(document);
        if (previous_is_ours) delete previous;
    } else {
        // With no content the flag is still cleared, so the tab stays blank until the next
        // set_content.
        texts_[i]->clear();
    }
}

void ResultPanel::set_summary(const SummaryBar& bar) {
    risk_badge_->setText(to_qstring(bar.risk_text));
    // The stylesheet is rebuilt on each call; QColor::name() gives the #rrggbb form that a
    // stylesheet accepts.
    risk_badge_->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: %1; padding: 7px 18px; }")
                                   .arg(bar.risk_colour.name()));
    tax_value_->setText(to_qstring(bar.tax_text));
    document_count_->setText(to_qstring(bar.count_text));
}

}  // namespace orvanta
