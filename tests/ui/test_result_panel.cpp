/*
 * Tests ResultPanel's six tabs, its summary labels, and how show, show_multi and clear replace one
 * another. Tab contents are compared with render_result_tab applied to panel_content of the same
 * record, so these tests check which content each tab gets and when it is written, not the
 * rendering itself. The helpers read labels by object name and build DeterminationResult records
 * with only path, risk and tax set. Further tests cover the handling of control characters, the
 * badge colour and the choice of UI font.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QTextBrowser>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/result_panel.hpp"
#include "app/ui/ui_style.hpp"
#include "ui/ui_test_support.hpp"

namespace orvanta {
namespace {

std::string label_text(const ResultPanel& panel, const char* name) {
    const auto* label = panel.findChild<QLabel*>(name);
    // A missing label yields a marker string, so a comparison fails with a readable value instead
    // of dereferencing null.
    return label ? label->text().toStdString() : "(missing " + std::string(name) + ")";
}

// The summary bar as "risk | tax | count".
std::string summary(const ResultPanel& panel) {
    return label_text(panel, ResultPanel::RISK_BADGE_NAME) + " | " + label_text(panel, ResultPanel::TAX_VALUE_NAME) +
           " | " + label_text(panel, ResultPanel::DOCUMENT_COUNT_NAME);
}

std::string shown(const ResultPanel& panel, ResultTab tab) {
    return panel.tab_text(tab)->toPlainText().toStdString();
}

bool all_tabs_empty(const ResultPanel& panel) {
    for (const auto tab : RESULT_TABS) {
        if (!panel.tab_text(tab)->document()->isEmpty()) return false;
    }
    return true;
}

DeterminationResult document(std::string path, RiskLevel risk, std::optional<std::int64_t> tax) {
    DeterminationResult d;
    d.file_path = std::move(path);
    d.risk_level = risk;
    d.estimated_tax = tax;
    return d;
}

TEST(ResultPanel, ShowShowMultiAndClear) {
    ResultPanel panel;
    // Before anything is shown, each summary label holds the dash and every tab is empty.
    ASSERT_EQ(panel.tabs()->count(), 6);
    EXPECT_EQ(panel.tabs()->tabText(0).toStdString(), "① 総合判定");
    EXPECT_EQ(panel.tabs()->tabText(5).toStdString(), "⑥ 免責・注意事項");
    EXPECT_EQ(summary(panel), "— | — | —");
    EXPECT_FALSE(panel.current_result());
    EXPECT_TRUE(all_tabs_empty(panel));

    {
        // The caller's record goes away; the panel keeps what it shows.
        const auto single = document("/in/領収書.txt", RiskLevel::Caution, 1234567);
        panel.show(single);
    }
    ASSERT_TRUE(panel.current_result());
    EXPECT_EQ(panel.current_result()->file_path, "/in/領収書.txt");
    EXPECT_FALSE(panel.current_multi_result());
    // The tax is grouped with commas, so 1234567 shows as 1,234,567.
    EXPECT_EQ(summary(panel), "CAUTION：要確認 | 1,234,567 円 | 1");
    const auto content = panel_content(*panel.current_result());
    for (const auto tab : RESULT_TABS) {
        QTextDocument expected;
        render_result_tab(tab, content, expected);
        EXPECT_EQ(shown(panel, tab), expected.toPlainText().toStdString());
    }

    {
        MultiDeterminationResult set;
        set.documents = {document("/in/a.txt", RiskLevel::Safe, 200), document("/in/b.txt", RiskLevel::Unknown, {})};
        panel.show_multi(set);
    }
    ASSERT_TRUE(panel.current_multi_result());
    ASSERT_TRUE(panel.current_result());
    EXPECT_EQ(panel.current_result()->file_path, "/in/a.txt");  // the first document, not the head
    // With one Safe document taxed 200 and one Unknown without tax, the summary shows Unknown,
    // pending tax and a count of 2.
    EXPECT_EQ(summary(panel), "UNKNOWN：判定不能 | 算定保留 | 2");
    EXPECT_NE(shown(panel, ResultTab::Overview).find("（複数文書解析中：2 件"), std::string::npos);

    // The single result shown before is gone from every tab.
    for (const auto tab : RESULT_TABS) EXPECT_EQ(shown(panel, tab).find("領収書"), std::string::npos);

    // A single result after a set drops the set.
    panel.show(document("/in/c.txt", RiskLevel::Safe, 0));
    EXPECT_FALSE(panel.current_multi_result());
    EXPECT_EQ(summary(panel), "SAFE：不課税の可能性が高い | 0 円 | 1");

    // An empty set still counts as a multi result: count 0, no current single result, and the
    // documents tab has a single line.
    panel.show_multi(MultiDeterminationResult{});
    EXPECT_FALSE(panel.current_result());
    ASSERT_TRUE(panel.current_multi_result());
    EXPECT_EQ(summary(panel), "— | — | 0");
    EXPECT_EQ(shown(panel, ResultTab::Documents), "（結果はありません）\n");

    panel.clear();
    EXPECT_FALSE(panel.current_result());
    EXPECT_FALSE(panel.current_multi_result());
    EXPECT_EQ(summary(panel), "— | — | —");
    EXPECT_TRUE(all_tabs_empty(panel));
}

// Each tab is written when it is opened: opening it after a show, another show or a clear gives
// exactly that rendering, never an earlier one, with the view at the top.
TEST(ResultPanel, OpenedTabsShowTheCurrentResult) {
    ResultPanel panel;
    panel.resize(900, 500);
    // Qualified because ResultPanel's own show, which takes a result, hides QWidget::show.
    panel.QWidget::show();
    MultiDeterminationResult set;
    set.documents = {document("/in/a.txt", RiskLevel::Safe, 200), document("/in/b.txt", RiskLevel::Caution, 400)};
    const DeterminationResult single = document("/in/領収書.txt", RiskLevel::HighRisk, 1000);
    const auto opened = [&](int index) {
        panel.tabs()->setCurrentIndex(index);
        const auto* text = qobject_cast<QTextBrowser*>(panel.tabs()->widget(index));
        EXPECT_EQ(text->textCursor().position(), 0);
        EXPECT_FALSE(text->textCursor().hasSelection());
        return text->toPlainText().toStdString();
    };
    const auto expected = [](const PanelContent& content, ResultTab tab) {
        QTextDocument document;
        render_result_tab(tab, content, document);
        return document.toPlainText().toStdString();
    };
    // Two rounds, and reverse order for the set, check that opening a tab never returns an earlier
    // rendering, whichever tab was open last.
    for (int round = 0; round < 2; ++round) {
        panel.show(single);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(opened(i), expected(panel_content(single), RESULT_TABS[i])) << i;
        panel.show_multi(set);
        for (int i = 5; i >= 0; --i) EXPECT_EQ(opened(i), expected(panel_content(set), RESULT_TABS[i])) << i;
        panel.clear();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(opened(i), "") << i;
    }
}

// Control characters from a document (title, evidence, warnings, file name) show as visible
// stand-ins on every tab that writes them, so that none can clear, colour or reorder the text;
// tab and line feed stay; the record the panel keeps is the document's as it was.
TEST(ResultPanel, ControlCharactersFromADocumentShowAsStandIns) {
    DeterminationResult d = document("/in/a\x1b[2Jb.txt", RiskLevel::Caution, 200);
    // NUL, ESC and DEL come out as visible control pictures, the tab is kept, and the
    // right-to-left override becomes U+FFFD.
    d.document_title = std::string("請負") + '\0' + "契約書\x1b[31m\x7f\t\u202E終";
    // The isolate marks, the C1 character and the invalid byte each come out as U+FFFD.
    d.evidence = {"第1条\u2066請負\u2069 \xc2\x85x\xff", "line\r"};
    d.warnings = {"w\x07", "bidi \u202Aa\u202Bb\u202Cc\u202Dd\u2067e\u2068f"};
    ResultPanel panel;
    panel.show(d);

    struct Case {
        ResultTab tab;
        const char* line;
    };
    const std::vector<Case> cases{
        {ResultTab::Documents, "(1) a␛[2Jb.txt"},
        {ResultTab::Documents, "  種別：　タイトル：請負␀契約書␛[31m␡\t\uFFFD終"},
        {ResultTab::Evidence, "■ a␛[2Jb.txt"},
        {ResultTab::Evidence, "    - 第1条\uFFFD請負\uFFFD \uFFFDx\uFFFD"},
        {ResultTab::Evidence, "    - line␍"},
        {ResultTab::Evidence, "    ! w␇"},
        {ResultTab::Overview, "  - bidi \uFFFDa\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf"},
    };
    for (const auto& c : cases) {
        const auto lines = test::lines_of(panel.tab_text(c.tab)->toPlainText());
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
    }
    // Besides the listed lines, no tab may hold C0 controls other than tab and line feed, DEL or
    // C1 controls, or bidi embedding, override or isolate marks.
    for (const auto tab : RESULT_TABS) {
        const QString text = panel.tab_text(tab)->toPlainText();
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            EXPECT_FALSE((u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7F && u <= 0x9F) ||
                         (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
                << "U+" << std::hex << static_cast<int>(u) << " on tab " << static_cast<int>(tab);
        }
    }
    ASSERT_TRUE(panel.current_result());
    // The filtering applies only to what is displayed; the kept record still has the raw strings.
    EXPECT_EQ(panel.current_result()->document_title, d.document_title);
    EXPECT_EQ(panel.current_result()->evidence, d.evidence);
}

// The colour at the badge's left edge, inside its padding, as drawn.
QColor badge_colour(ResultPanel& panel) {
    auto* badge = panel.findChild<QLabel*>(ResultPanel::RISK_BADGE_NAME);
    const QImage image = badge->grab().toImage();
    // x=2 at half height lies in the padding, so the pixel is the background, not the glyphs.
    return image.pixelColor(2, image.height() / 2);
}

TEST(ResultPanel, BadgeIsPaintedInTheRiskColour) {
    ResultPanel panel;
    panel.resize(900, 500);
    panel.show(document("a.txt", RiskLevel::HighRisk, 200));
    EXPECT_EQ(badge_colour(panel), QColor("#c0392b"));
    panel.clear();
    // A cleared panel paints the badge in a second, different colour.
    EXPECT_EQ(badge_colour(panel), QColor("#7f8c8d"));
}

TEST(UiStyle, JapaneseTextGetsAFontWithJapaneseGlyphs) {
    // QFontInfo reports the family actually resolved, so the check holds even when fallback
    // replaced the requested ones.
    const QFontInfo info(ui_font(13));
    EXPECT_TRUE(QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::Japanese))
        << info.family().toStdString();
    // The first three preferred families, in this order.
    EXPECT_EQ(ui_font_families().mid(0, 3), (QStringList{"Yu Gothic UI", "Meiryo UI", "Meiryo"}));
}

}  // namespace
}  // namespace orvanta
