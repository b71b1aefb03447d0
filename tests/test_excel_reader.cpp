#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/base/text_util.hpp"
#include "app/readers/excel_reader.hpp"
#include "app/readers/reader_limits.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::fixture;
using test::TempDir;

std::filesystem::path book(std::string_view name) {
    return fixture("xlsx") / name;
}

// "Sheet!A1 label value" per cell, for compact comparisons.
std::vector<std::string> describe(const std::vector<CellRef>& cells) {
    std::vector<std::string> out;
    for (const auto& c : cells) out.push_back(c.full_address() + " " + c.label + " " + cell_text(c.value));
    return out;
}

TEST(ExcelHelpers, ColumnLettersAndSheetPriority) {
    const std::vector<std::pair<std::int64_t, std::string>> columns{
        {1, "A"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& [col, letters] : columns) EXPECT_EQ(excel_reader_detail::column_letter(col), letters) << col;

    const std::vector<std::pair<std::string, int>> sheets{
        {"注文請書", 0}, {"請書（控）", 1}, {"受注書", 2}, {"注文書", 3}, {"発注書", 4}, {"申込書", 5},
        {"契約書", 6},   {"覚書", 7},       {"合意書", 8}, {"見積書", 9}, {"見積", 11},  {"Sheet1", 11}};
    for (const auto& [name, priority] : sheets) EXPECT_EQ(excel_reader_detail::sheet_priority(name), priority) << name;
}

TEST(ExcelHelpers, DateFormatCodes) {
    const std::vector<std::pair<std::string, bool>> codes{
        {"yyyy/m/d", true},
        {"h:mm:ss", true},
        {"[h]:mm:ss", true},
        {"yyyy\"年\"m\"月\"d\"日\"", true},
        {"[$-ja-JP]ggge\"年\"m\"月\"d\"日\";@", true},
        {"General", false},  // LibreOffice writes it as a custom format; its e is no era
        {"0.00E+00", false},
        {"##0.0e-0", false},
        {"#,##0\"円\";[Red]\\-#,##0\"円\"", false},
        {"\"日付\"0", false},
        {"#,##0_);[Red](#,##0)", false},
        {"\\d\\a\\y 0", false},
        {"@", false},
    };
    for (const auto& [code, is_date] : codes)
        EXPECT_EQ(excel_reader_detail::is_date_format_code(code), is_date) << code;
}

TEST(ExcelHelpers, CellTexts) {
    const std::vector<std::pair<CellValue, std::string>> cases{
        {CellValue(), ""},
        {CellValue(std::string("注文書")), "注文書"},
        {CellValue(std::int64_t{100000}), "100000"},
        {CellValue(std::int64_t{-42}), "-42"},
        {CellValue(1234.5), "1234.5"},
        {CellValue(1000.0), "1000.0"},
        {CellValue(0.1 + 0.2), "0.30000000000000004"},
        {CellValue(1e15), "1000000000000000.0"},
        {CellValue(9999999999999998.0), "9999999999999998.0"},
        {CellValue(1e16), "1e+16"},
        {CellValue(1.5e20), "1.5e+20"},
        {CellValue(0.0001), "0.0001"},
        {CellValue(0.00001), "1e-05"},
        {CellValue(-0.5), "-0.5"},
        {CellValue(true), "True"},
        {CellValue(false), "False"},
        {CellValue(ExcelDateTime{2024, 5, 1, 0, 0, 0, true, false}), "2024-05-01"},
        {CellValue(ExcelDateTime{2027, 3, 31, 12, 30, 5, true, true}), "2027-03-31 12:30:05"},
        {CellValue(ExcelDateTime{0, 0, 0, 9, 5, 0, false, true}), "09:05:00"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(cell_text(value), text) << text;
}

// One row per kind of stored value, written part by part: shared strings with furigana and
// rich-text runs, inline strings, booleans, errors, formula results, dates by built-in,
// East-Asian and custom formats, absolute relationship targets, cells without addresses.
TEST(ExcelReader, ValuesAsStored) {
    const ExcelExtract ex = read_excel(book("cell_types.xlsx"));
    EXPECT_EQ(ex.sheet_names, std::vector<std::string>{"型"});
    const std::vector<std::string> expected{
        "--- シート: 型 ---",
        "整数\t100000",
        "実数\t1234.5",
        "実数整数値\t1000.0",
        "大きな実数\t1e+16",
        "小さな実数\t1e-05",
        "境界の実数\t0.0001",
        "真偽\tTrue\tFalse",
        "エラー\t#DIV/0!",
        "数式文字列\t領収書",
        "未計算の数式",                              // formulas with no stored result have no value; never recalculated
        "共有文字列\t品名\t御見積依頼\t改行\rあり",  // no furigana (ヒンメイ)
        "日付\t2024-05-01",
        "日時\t2027-03-31 12:30:00",
        "時刻\t12:00:00",
        "和暦31\t2024-05-01",
        "和暦57\t2024-05-01",
        "年月日書式\t2024-05-01",
        "元号書式\t2024-05-01",
        "標準書式\t45413",
        "指数書式\t45413",
        "円書式\t45413",
        "ISO日付\t2024-05-01 09:30:00",
        "左\t右",
        "空白のみ",
        "合計\t7000",
        "結合",  // the covered cell of a merged area stays empty
    };
    EXPECT_EQ(split_lines(ex.text), expected);
    // Column AA comes after Z.
    EXPECT_EQ(describe(ex.total_amount_cells), std::vector<std::string>{"型!AA26 合計 7000"});
    EXPECT_TRUE(ex.detected_tables.empty());

    const ExcelExtract d1904 = read_excel(book("date1904.xlsx"));
    EXPECT_EQ(d1904.text, "--- シート: Sheet1 ---\n1904年基準\t1904-01-02\t2024-05-01");
}

TEST(ExcelReader, FormulaResultsOnlyWhenStored) {
    // openpyxl stores formulas without results: the total has no value and is not recorded.
    const ExcelExtract uncached = read_excel(book("formula_uncached.xlsx"));
    EXPECT_EQ(uncached.text,
              "--- シート: Sheet1 ---\n品目\t金額\n部品A\t1000\n部品B\t2000\n合計\n判定\n率\n確認\tTrue");
    EXPECT_EQ(describe(uncached.total_amount_cells),
              (std::vector<std::string>{"Sheet1!B2 明細金額 1000", "Sheet1!B3 明細金額 2000"}));
    EXPECT_EQ(uncached.recommended_primary_label, "明細合算");
    EXPECT_EQ(uncached.recommended_primary_value, 3000);

    // Saved by LibreOffice: the stored results are read (shared strings, relative targets).
    const ExcelExtract cached = read_excel(book("formula_cached.xlsx"));
    EXPECT_EQ(cached.text,
              "--- シート: Sheet1 ---\n品目\t金額\n部品A\t1000\n部品B\t2000\n合計\t3000\n判定\t注文書\n率\t#DIV/0!\n"
              "確認\tTrue");
    EXPECT_EQ(cached.recommended_primary_label, "合計（合計）");
    EXPECT_EQ(cached.recommended_primary_value, 3000);
}

TEST(ExcelReader, RecommendedAmountSteps) {
    struct Case {
        std::string file;
        std::string label;
        std::optional<std::int64_t> value;
        AmountStatus status;
        std::string source;
        std::string note;
    };
    const std::vector<Case> cases{
        {"subtotal_and_tax.xlsx", "小計（税抜）", 100000, AmountStatus::Known, "注文書!B3",
         "小計（税抜）100,000 円を記載金額候補としました（注文書!B3、消費税額が別記）。"},
        {"labelled_totals.xlsx", "合計（注文金額）", 1200, AmountStatus::Known, "Sheet1!A6",
         "注文金額 1,200 円を記載金額候補としました（Sheet1!A6）。"},
        {"total_label_real_number.xlsx", "合計（合計）", 1234, AmountStatus::Known, "Sheet1!B1",
         "合計 1,234 円を記載金額候補としました（Sheet1!B1）。"},
        {"sheet_priority.xlsx", "合計（合計）", 480000, AmountStatus::Known, "注文書!B2",
         "合計 480,000 円を記載金額候補としました（注文書!B2）。"},
        {"two_hints.xlsx", "合計（合計）", 55000, AmountStatus::Known, "Sheet1!A4",
         "合計 55,000 円を記載金額候補としました（Sheet1!A4）。"},
        {"item_table_sum.xlsx", "明細合算", 95000, AmountStatus::Known, "明細!D4",
         "明細行の金額列を合算しました：95,000 円（明細、4 行）。"},
        {"quantity_times_price.xlsx", "数量×単価（推定）", 11000, AmountStatus::Known, "見積!C2",
         "明細行の数量×単価から推定総額 11,000 円を算出（見積）。"},
        {"unit_price_only.xlsx", "単価のみ", 8000, AmountStatus::NeedsReview, "単価表!B3",
         "単価 8,000 円のみで数量が確定しません（単価表!B3）。記載金額は要確認です。"},
        {"no_amount.xlsx", "", std::nullopt, AmountStatus::Unknown, "", ""},
        {"macro.xlsm", "合計（合計）", 250000, AmountStatus::Known, "注文書!B2",
         "合計 250,000 円を記載金額候補としました（注文書!B2）。"},
    };
    for (const auto& c : cases) {
        const ExcelExtract ex = read_excel(book(c.file));
        EXPECT_EQ(ex.recommended_primary_label, c.label) << c.file;
        EXPECT_EQ(ex.recommended_primary_value, c.value) << c.file;
        EXPECT_EQ(ex.recommended_primary_status, c.status) << c.file;
        EXPECT_EQ(ex.recommended_primary_source ? ex.recommended_primary_source->full_address() : "", c.source)
            << c.file;
        EXPECT_EQ(ex.recommended_primary_note, c.note) << c.file;
    }
}

TEST(ExcelReader, LabelledCells) {
    // The later total wins (further down, or further right in the same row); a label takes the
    // number below it when none stands to its right; a label in the last row records nothing.
    const ExcelExtract totals = read_excel(book("labelled_totals.xlsx"));
    EXPECT_EQ(describe(totals.total_amount_cells),
              (std::vector<std::string>{"Sheet1!B1 合計 500", "Sheet1!B3 合計 700", "Sheet1!D3 合計 900",
                                        "Sheet1!A6 注文金額 1200"}));
    EXPECT_EQ(describe(read_excel(book("total_label_real_number.xlsx")).total_amount_cells),
              std::vector<std::string>{"Sheet1!B1 合計 1234.9"});

    // A subtotal with a tax wins although a total follows; acceptance cells keep their text.
    const ExcelExtract order = read_excel(book("subtotal_and_tax.xlsx"));
    EXPECT_EQ(describe(order.subtotal_cells), std::vector<std::string>{"注文書!B3 小計 100000"});
    EXPECT_EQ(describe(order.tax_amount_cells), std::vector<std::string>{"注文書!B4 消費税 10000"});
    EXPECT_EQ(describe(order.total_amount_cells), std::vector<std::string>{"注文書!B5 合計 110000"});
    EXPECT_EQ(describe(order.acceptance_cells),
              (std::vector<std::string>{"注文書!A7 受注者承諾欄 受注者承諾欄", "注文書!C7 印 印"}));
    EXPECT_EQ(order.title_candidates, (std::vector<std::string>{"注文書", "注文書 No.123"}));
}

TEST(ExcelReader, ItemTables) {
    // Row 7 holds text only outside the header columns: skipped, the table goes on. Row 9 is
    // blank: the table ends, and row 10 is not part of it.
    const ExcelExtract items = read_excel(book("item_table_sum.xlsx"));
    ASSERT_EQ(items.detected_tables.size(), 1u);
    const DetectedTable& t = items.detected_tables[0];
    EXPECT_EQ(t.sheet, "明細");
    EXPECT_EQ(t.header_row, 3);
    EXPECT_EQ(t.header_columns,
              (std::vector<std::pair<std::string, std::int64_t>>{{"品名", 1}, {"数量", 2}, {"単価", 3}, {"金額", 4}}));
    EXPECT_EQ(t.data_rows, (std::vector<std::int64_t>{4, 5, 6, 8}));
    EXPECT_EQ(describe(items.total_amount_cells),
              (std::vector<std::string>{"明細!D4 明細金額 30000", "明細!D5 明細金額 48000", "明細!D6 明細金額 12000",
                                        "明細!D8 明細金額 5000"}));
    EXPECT_EQ(describe(items.quantity_cells),
              (std::vector<std::string>{"明細!B4 数量 2", "明細!B5 数量 1", "明細!B6 数量 3", "明細!B8 数量 1"}));
    EXPECT_EQ(items.unit_price_cells.size(), 4u);

    // One cell, 税込合計, supplies two hints; as a label it takes the first item below it.
    const ExcelExtract hints = read_excel(book("two_hints.xlsx"));
    ASSERT_EQ(hints.detected_tables.size(), 1u);
    EXPECT_EQ(hints.detected_tables[0].header_row, 3);
    EXPECT_EQ(hints.detected_tables[0].header_columns,
              (std::vector<std::pair<std::string, std::int64_t>>{{"税込", 1}, {"合計", 1}}));
    EXPECT_EQ(hints.detected_tables[0].data_rows, (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(describe(hints.total_amount_cells), std::vector<std::string>{"Sheet1!A4 合計 55000"});
    EXPECT_EQ(hints.title_candidates, (std::vector<std::string>{"注文書", "注文書 No.123"}));

    // Quantities and unit prices without an amount column; the row with a price only is not paired.
    const ExcelExtract qp = read_excel(book("quantity_times_price.xlsx"));
    EXPECT_EQ(describe(qp.quantity_cells),
              (std::vector<std::string>{"見積!B2 数量 3", "見積!B3 数量 2", "見積!B4 数量 1.5"}));
    EXPECT_TRUE(qp.total_amount_cells.empty());
}

TEST(ExcelReader, SheetsScannedByPriority) {
    const ExcelExtract ex = read_excel(book("sheet_priority.xlsx"));
    EXPECT_EQ(ex.sheet_names, (std::vector<std::string>{"見積", "見積書", "注文書", "Sheet1"}));
    EXPECT_EQ(ex.text,
              "--- シート: 注文書 ---\n注文書\n合計\t480000\n"
              "--- シート: 見積書 ---\n御見積書\n合計\t500000\n"
              "--- シート: 見積 ---\nメモ\n"
              "--- シート: Sheet1 ---\n参考資料");
    EXPECT_EQ(describe(ex.total_amount_cells),
              (std::vector<std::string>{"注文書!B2 合計 480000", "見積書!B2 合計 500000"}));
}

TEST(ExcelReader, ExtensionIgnoresCase) {
    TempDir dir;
    const auto upper = dir / "ORDER.XLSX";
    std::filesystem::copy_file(book("subtotal_and_tax.xlsx"), upper);
    EXPECT_EQ(read_excel(upper).recommended_primary_value, 100000);
}

TEST(ExcelReader, Failures) {
    TempDir dir;
    const auto xls = dir.write("old.xls", "not read");
    std::filesystem::create_directories(dir / "folder.xlsx");
    const auto fifo = dir / "pipe.xlsm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("loop_b.xlsx", dir / "loop_a.xlsx");
    std::filesystem::create_symlink("loop_a.xlsx", dir / "loop_b.xlsx");
    // More tags than MAX_XML_NODES in the workbook part: refused before a parser builds a tree of them.
    const auto nodes =
        dir.write("nodes.xlsx", test::stored_zip({{"xl/workbook.xml", std::string(MAX_XML_NODES + 1, '<')}}));
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const std::vector<Case> cases{
        {dir / "missing.xlsx", "ファイルが見つかりません: " + (dir / "missing.xlsx").string()},
        {xls, "対応していない拡張子です: .xls"},
        {book("truncated.xlsx"), "Excel の読み込みに失敗しました: Not a zip archive"},
        {book("not-a-zip.xlsx"), "Excel の読み込みに失敗しました: Not a zip archive"},
        {book("bad_xml.xlsx"),
         "Excel の読み込みに失敗しました: xl/worksheets/sheet1.xml: XML を解析できません（Could not determine tag "
         "type、位置 315）"},
        {book("bad_shared_index.xlsx"), "Excel の読み込みに失敗しました: 共有文字列の参照が不正です: A1"},
        // Both headers claim 1,000 bytes; the sheet inflates to 65 MiB and is stopped at the cap.
        {book("zip-bomb.xlsx"),
         "Excel の読み込みに失敗しました: entry too large when inflated: xl/worksheets/sheet1.xml"},
        // Thousands of header-like rows, each starting a table that runs to the end of the sheet.
        {book("nested_headers.xlsx"), "Excel の読み込みに失敗しました: 明細表として読む行が多すぎるため解析できません"},
        // One shared string of 1 MiB in 1,000 cells: a gigabyte of text from 5 KB of zip.
        {fixture("hostile/shared_string_cells.xlsx"),
         "Excel の読み込みに失敗しました: 取り出す文字が多すぎます（上限 64 MB）"},
        // libzip would block on the FIFO, and call the folder "Operation not supported".
        {dir / "folder.xlsx", "Excel の読み込みに失敗しました: フォルダです"},
        {fifo, "Excel の読み込みに失敗しました: 通常のファイルではありません"},
        {dir / "loop_a.xlsx", "Excel の読み込みに失敗しました: リンクが循環しています"},
        {nodes, "Excel の読み込みに失敗しました: xl/workbook.xml: XML の要素が多すぎます"},
        // 200 sheets showing one 2 MiB part: each read inflates it again, 400 MiB in all.
        {fixture("hostile/same_part_sheets.xlsx"),
         "Excel の読み込みに失敗しました: 展開したデータの合計が多すぎます（上限 256 MB）: xl/worksheets/sheet1.xml"},
    };
    for (const auto& c : cases) {
        try {
            read_excel(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const ExcelReadError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A row number beyond the rows a sheet can have is damage. Near the largest integer it used to
// overflow the next row's number (a row without "r" after one numbered 2^63-1); fuzzing found it.
TEST(ExcelReader, RowNumbersOutsideTheSheetAreRefused) {
    TempDir dir;
    const auto book_with_rows = [&](const std::string& name, const std::string& rows) {
        const std::string workbook =
            R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<sheets><sheet name="明細" r:id="rId1"/></sheets></workbook>)";
        const std::string rels =
            R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml" )"
            R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"/></Relationships>)";
        return dir.write(name, test::stored_zip({{"xl/workbook.xml", workbook},
                                                 {"xl/_rels/workbook.xml.rels", rels},
                                                 {"xl/worksheets/sheet1.xml",
                                                  "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}}));
    };
    const std::string cell = R"(<c t="inlineStr"><is><t>合計</t></is></c><c><v>5000</v></c>)";
    struct Case {
        std::string rows;
        std::string detail;  // empty: read
    };
    const std::vector<Case> cases{
        {R"(<row r="9223372036854775807">)" + cell + "</row><row>" + cell + "</row>", "9223372036854775807"},
        {R"(<row r="1048576">)" + cell + "</row><row>" + cell + "</row>", "1048577"},
        {R"(<row r="0">)" + cell + "</row>", "0"},
        {R"(<row r="-3">)" + cell + "</row>", "-3"},
        {R"(<row r="1048576">)" + cell + "</row>", ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto path = book_with_rows("rows" + std::to_string(i) + ".xlsx", cases[i].rows);
        if (cases[i].detail.empty()) {
            EXPECT_EQ(read_excel(path).text, "--- シート: 明細 ---\n合計\t5000") << cases[i].rows;
            continue;
        }
        try {
            read_excel(path);
            ADD_FAILURE() << "no error for " << cases[i].rows;
        } catch (const ExcelReadError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Excel の読み込みに失敗しました: シート「明細」の行番号が不正です: " + cases[i].detail);
        }
    }
}

TEST(ExcelReader, DeepNestingIsReadOnAWorkerThreadStack) {
    // A cell's inline string holds elements nested 50,000 deep (scripts/make_hostile_fixtures.py).
    const auto ex =
        test::run_on_stack(std::size_t{1024} * 1024, [] { return read_excel(fixture("hostile/deep_sheet.xlsx")); });
    EXPECT_EQ(ex.text, "--- シート: Sheet1 ---\n合計\t5000");
    EXPECT_EQ(ex.recommended_primary_value, 5000);
}

}  // namespace
}  // namespace orvanta
