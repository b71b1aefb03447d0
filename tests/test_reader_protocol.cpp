/*
 * Checks the reader protocol. Outputs of every kind must survive encode_answer and decode_answer,
 * and the streamed write_answer must produce the same bytes. Error answers must come back as their
 * type, and truncated, padded, mismatched or corrupted answers must be refused as MalformedAnswer.
 * Requests must survive the command line. rich_workbook and rich_pdf fill the extracts with cells
 * holding integer, double, empty, bool, date-time and string values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/errors.hpp"
#include "app/readers/reader_protocol.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::thrown_by;
using namespace std::string_literals;

ExcelExtract rich_workbook() {
    ExcelExtract e;
    e.text = "--- シート: 注文書 ---\n品名\t金額";
    e.sheet_names = {"注文書", "見積"};
    e.title_candidates = {"注文書", "注文書 No.123"};
    e.detected_tables = {{"注文書", 3, {{"品名", 1}, {"金額", 4}}, {4, 5, 6}}};
    e.total_amount_cells = {{"注文書", "D7", std::int64_t{123456}, "合計"}, {"注文書", "D8", 1234.5, "明細金額"}};
    e.subtotal_cells = {{"注文書", "D6", std::int64_t{-1}, "小計"}};
    e.tax_amount_cells = {{"見積", "A1", std::monostate{}, "消費税"}};
    e.unit_price_cells = {{"見積", "B2", true, "単価"}};
    e.quantity_cells = {{"見積", "C3", ExcelDateTime{2024, 5, 1, 12, 30, 59, true, true}, "数量"}};
    e.acceptance_cells = {{"見積", "E9", std::string("印"), "印"}};
    e.recommended_primary_label = "合計（合計）";
    e.recommended_primary_value = 123456;
    e.recommended_primary_source = e.total_amount_cells.front();
    e.recommended_primary_note = "合計 123,456 円を記載金額候補としました（注文書!D7）。";
    e.recommended_primary_status = AmountStatus::NeedsReview;
    return e;
}

PdfExtract rich_pdf() {
    PdfExtract e = pdf_reader_detail::assemble_extract({"業務委\n託契約書", "", "甲\n乙\n丙"});
    // 1/3 has no exact binary form, so the == after decoding holds only if every mantissa bit is
    // carried.
    e.short_line_ratio = 1.0 / 3.0;  // a ratio with every bit of the mantissa in use
    return e;
}

// Word is the fallback for the text alternative. decode_answer needs the kind because an answer
// meant for another reader is refused.
ReaderKind kind_of(const ReaderOutput& output) {
    if (std::holds_alternative<ExcelExtract>(output)) return ReaderKind::Excel;
    if (std::holds_alternative<PdfExtract>(output)) return ReaderKind::Pdf;
    return ReaderKind::Word;
}

// Empty when decode_answer returns without throwing.
std::string decode_error(std::string_view answer, ReaderKind kind) {
    return thrown_by([&] { decode_answer(answer, kind); });
}

TEST(ReaderProtocol, OutputsComeBackEqual) {
    // The outputs are an empty text, a text with an embedded NUL (kept by the s literal) and a
    // 0xff byte, an oversize text, and both empty and filled extracts.
    const std::vector<ReaderOutput> outputs{
        std::string(),
        "本文\0途中の NUL と不正な \xff バイト"s,
        std::string(200'000, 'x'),  // longer than the writer's buffer: written straight through
        ExcelExtract{},
        rich_workbook(),
        PdfExtract{},
        rich_pdf(),
        pdf_reader_detail::assemble_extract({"甲"}),  // not extractable: the note
    };
    const test::TempDir dir;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string answer = encode_answer(outputs[i]);
        EXPECT_TRUE(decode_answer(answer, kind_of(outputs[i])) == outputs[i]) << i;

        // The streamed answer of the reader process is the same bytes.
        const auto file = dir / ("answer" + std::to_string(i));
        // write_answer must return true and leave in the file exactly the bytes that encode_answer
        // built.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(write_answer(fd, outputs[i]));
        ::close(fd);
        EXPECT_EQ(test::read_file(file), answer) << i;
    }
}

TEST(ReaderProtocol, ErrorsComeBackAsTheirTypeWithTheirMessage) {
    struct Case {
        std::string answer;
        ReaderKind kind;
        std::string expected;
    };
    // Our error types keep their type name, and so does std::invalid_argument. Any other exception
    // becomes the asked reader's error with that reader's prefix, and its message is kept even
    // when empty.
    const std::vector<Case> cases{
        {encode_error_answer(WordReadError("ファイルが見つかりません: a.docx")), ReaderKind::Word,
         "WordReadError: ファイルが見つかりません: a.docx"},
        {encode_error_answer(ExcelReadError("Excel の読み込みに失敗しました: Not a zip archive")), ReaderKind::Excel,
         "ExcelReadError: Excel の読み込みに失敗しました: Not a zip archive"},
        {encode_error_answer(PdfReadError("対応していない拡張子です: .txt")), ReaderKind::Pdf,
         "PdfReadError: 対応していない拡張子です: .txt"},
        {encode_error_answer(TextReadError("t")), ReaderKind::Pdf, "TextReadError: t"},
        {encode_error_answer(ReadCancelledError("c")), ReaderKind::Pdf, "ReadCancelledError: c"},
        {encode_error_answer(RuleLoadError("r")), ReaderKind::Pdf, "RuleLoadError: r"},
        {encode_error_answer(ReportWriteError("w")), ReaderKind::Pdf, "ReportWriteError: w"},
        {encode_error_answer(Error("e")), ReaderKind::Pdf, "Error: e"},
        {encode_error_answer(std::invalid_argument("対応していない拡張子です: .doc")), ReaderKind::Word,
         "std::invalid_argument: 対応していない拡張子です: .doc"},
        // No type of ours: a failure of the reader that was asked, with the message kept.
        {encode_error_answer(std::length_error("vector")), ReaderKind::Excel,
         "ExcelReadError: Excel の読み込みに失敗しました: vector"},
        {encode_error_answer(std::runtime_error("")), ReaderKind::Word,
         "WordReadError: docx の読み込みに失敗しました: "},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error(c.answer, c.kind), c.expected) << c.expected;
}

TEST(ReaderProtocol, AnythingButAWholeAnswerToTheRequestIsMalformed) {
    const std::string good = encode_answer(rich_pdf());
    const std::string malformed = "MalformedAnswer: ";

    // Every proper prefix, from empty up to one byte short, is refused, so the decoder needs the
    // whole answer. The ASSERT stops at the first failure rather than reporting every length.
    for (std::size_t n = 0; n < good.size(); ++n) {
        ASSERT_TRUE(decode_error(good.substr(0, n), ReaderKind::Pdf).starts_with(malformed)) << "first " << n;
    }
    // One byte past the end is refused too.
    EXPECT_TRUE(decode_error(good + '\0', ReaderKind::Pdf).starts_with(malformed));
    // The same PDF answer, decoded as a Word reply, is refused.
    EXPECT_TRUE(decode_error(good, ReaderKind::Word).starts_with(malformed)) << "an answer of another reader";

    std::string other_version = good;
    // The test treats byte 4 as the version, and one above READER_PROTOCOL_VERSION must be
    // refused.
    other_version[4] = static_cast<char>(READER_PROTOCOL_VERSION + 1);
    EXPECT_TRUE(decode_error(other_version, ReaderKind::Pdf).starts_with(malformed));
    std::string bad_magic = good;
    bad_magic[0] = 'X';
    EXPECT_TRUE(decode_error(bad_magic, ReaderKind::Pdf).starts_with(malformed));

    // Any one byte changed: a different extract or a refusal, never a crash, another exception
    // or an allocation of what a corrupted count claims.
    for (const std::string& answer : {good, encode_answer(rich_workbook())}) {
        const ReaderKind kind = answer == good ? ReaderKind::Pdf : ReaderKind::Excel;
        // Four byte values are tried at each position of both answers. An empty error means the
        // corrupted bytes still decoded, which is allowed.
        for (std::size_t i = 0; i < answer.size(); ++i) {
            for (const char value : {'\x00', '\x02', '\x7f', '\xff'}) {
                std::string corrupt = answer;
                corrupt[i] = value;
                const std::string error = decode_error(corrupt, kind);
                ASSERT_TRUE(error.empty() || error.starts_with(malformed)) << i << ": " << error;
            }
        }
    }
}

TEST(ReaderProtocol, RequestOnTheCommandLine) {
    for (const ReaderKind kind : {ReaderKind::Word, ReaderKind::Excel, ReaderKind::Pdf}) {
        // A path with a space, non-ASCII text and a newline, and limits {123, 4} as address-space
        // bytes and CPU seconds.
        const ReaderRequest request{kind, "/tmp/契約 書\n.pdf", {123, 4}};
        const auto parsed = parse_request(request_arguments(request));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->kind, kind);
        EXPECT_EQ(parsed->path, request.path);
        EXPECT_EQ(parsed->limits.address_space_bytes, 123U);
        EXPECT_EQ(parsed->limits.cpu_seconds, 4U);
    }
    const std::string version = std::to_string(READER_PROTOCOL_VERSION);
    // Arguments run version, kind, address-space bytes, CPU seconds, path. Each refused list
    // breaks one rule: no arguments, no path, an extra argument, another version, an unknown kind,
    // a negative number, trailing letters, an empty number, or an empty path.
    const std::vector<std::vector<std::string>> refused{
        {},
        {version, "pdf", "1", "1"},
        {version, "pdf", "1", "1", "a.pdf", "extra"},
        {std::to_string(READER_PROTOCOL_VERSION + 1), "pdf", "1", "1", "a.pdf"},
        {version, "txt", "1", "1", "a.txt"},
        {version, "pdf", "-1", "1", "a.pdf"},
        {version, "pdf", "1", "1x", "a.pdf"},
        {version, "pdf", "", "1", "a.pdf"},
        {version, "pdf", "1", "1", ""},
    };
    for (const auto& args : refused) EXPECT_FALSE(parse_request(args)) << args.size();
}

}  // namespace
}  // namespace orvanta
