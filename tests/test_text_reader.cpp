#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/readers/reader_limits.hpp"
#include "app/readers/text_reader.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::TempDir;

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

// Each case is written to a file and read back; bytes are spelt out so the encoding is plain.
TEST(TextReader, DecodesEachCandidateEncoding) {
    const std::vector<DecodeCase> cases{
        {"utf8", "領収書\n金額 1,000円", "領収書\n金額 1,000円"},
        {"utf8 with BOM dropped", "\xEF\xBB\xBF領収書\n金額 1,000円", "領収書\n金額 1,000円"},
        {"BOM only", "\xEF\xBB\xBF", ""},
        {"empty", "", ""},
        {"cp932 with a NEC special (circled one)",
         "\x87\x40\x94\x84\x94\x83\x8C\x5F\x96\xF1\x8F\x91\x0D\x0A\x91\xE3\x8B\xE0\x81\x46\x82\x50\x81\x43\x82\x4F\x82"
         "\x4F\x82\x4F\x89\x7E\x81\x69\x90\xC5\x8D\x9E\x81\x6A",
         "①売買契約書\r\n代金：１，０００円（税込）"},
        {"cp932 wave dash is the full-width tilde", "\x8A\xFA\x8A\xD4\x81\x46\x34\x8C\x8E\x81\x60\x36\x8C\x8E",
         "期間：4月～6月"},
        {"cp932 with half-width katakana in real use",
         "\x90\x55\x8D\x9E\x90\xE6\x81\x40\xB6\x29\xB5\xD9\xCA\xDE\xDD\xC0", "振込先　ｶ)ｵﾙﾊﾞﾝﾀ"},
        // These bytes are also valid EUC-JP (three and five rare kanji); cp932 reads them better.
        {"cp932 half-width only, also valid EUC-JP", "\xB9\xB2\xD4\xB8\xBC\xAE", "ｹｲﾔｸｼｮ"},
        {"cp932 half-width with sound marks, also valid EUC-JP", "\xB6\xCC\xDE\xBC\xB7\xB6\xDE\xB2\xBC\xAC",
         "ｶﾌﾞｼｷｶﾞｲｼｬ"},
        {"EUC-JP sentence that cp932 rejects",
         "\xCE\xCE\xBC\xFD\xBD\xF1\x0A\xB6\xE2\xB3\xDB\xA1\xA7\x31\x2C\x30\x30\x30\xB1\xDF\xA4\xF2\xBC\xF5\xA4\xB1\xBC"
         "\xE8\xA4\xEA\xA4\xDE\xA4\xB7\xA4\xBF\xA1\xA3",
         "領収書\n金額：1,000円を受け取りました。"},
        // Short EUC-JP texts that cp932 decodes "successfully" into half-width katakana and
        // private-use garbage.
        {"EUC-JP hiragana", "\xA4\xA2\xA4\xA4\xA4\xA6", "あいう"},
        {"EUC-JP kanji (cp932 would give private use)", "\xB3\xF4\xBC\xB0\xB2\xF1\xBC\xD2", "株式会社"},
        {"EUC-JP kanji (cp932 would give half-width and a level-2 kanji)", "\xB6\xE2\xB3\xDB", "金額"},
        {"EUC-JP kanji", "\xB0\xF5\xBB\xE6\xC0\xC7", "印紙税"},
        {"EUC-JP polite sentence",
         "\xA4\xB4\xCD\xF8\xCD\xD1\xA4\xA2\xA4\xEA\xA4\xAC\xA4\xC8\xA4\xA6\xA4\xB4\xA4\xB6\xA4\xA4\xA4\xDE\xA4\xB7\xA4"
         "\xBF",
         "ご利用ありがとうございました"},
        // 0x80 is rejected by cp932 and becomes a C1 control in ICU's EUC-JP table: no encoding fits.
        {"undecodable bytes become U+FFFD",
         "abc\x80\x81"
         "def",
         "abc\uFFFD\uFFFDdef"},
        {"a truncated sequence is one U+FFFD", "abc\x80\xE9\xA0", "abc\uFFFD\uFFFD"},
        {"a BOM is kept in the replacement decode", "\xEF\xBB\xBF\x80", "\xEF\xBB\xBF\uFFFD"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir.write("case.txt", c.bytes);
        EXPECT_EQ(read_text(path), c.expected) << c.name;
    }
}

TEST(TextReader, DecodesLargeCp932FileAcrossChunks) {
    // Far more than one conversion buffer, with a two-byte character on every boundary.
    const std::string unit_cp932 = "\x87\x40\x8C\x5F\x96\xF1\x8F\x91\xB6\xC5\x0D\x0A";
    const std::string unit_utf8 = "①契約書ｶﾅ\r\n";
    std::string bytes;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        bytes += unit_cp932;
        expected += unit_utf8;
    }
    TempDir dir;
    EXPECT_EQ(read_text(dir.write("large.txt", bytes)), expected);
}

TEST(TextReader, MissingFileKeepsThePathAsPassed) {
    EXPECT_THROW(
        {
            try {
                read_text("no/such/dir/契約書.txt");
            } catch (const TextReadError& e) {
                EXPECT_STREQ(e.what(), "ファイルが見つかりません: no/such/dir/契約書.txt");
                throw;
            }
        },
        TextReadError);
}

std::string text_error(const std::filesystem::path& path) {
    try {
        read_text(path);
    } catch (const TextReadError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(TextReader, UnreadablePathsGiveAClearError) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder.txt");
    EXPECT_EQ(text_error(dir / "folder.txt"),
              "ファイルを読み込めません: " + (dir / "folder.txt").string() + " (フォルダです)");

    // Opening a FIFO for reading would block until a writer comes.
    const auto fifo = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(text_error(fifo), "ファイルを読み込めません: " + fifo.string() + " (通常のファイルではありません)");

    std::filesystem::create_symlink("loop_b.txt", dir / "loop_a.txt");
    std::filesystem::create_symlink("loop_a.txt", dir / "loop_b.txt");
    EXPECT_EQ(text_error(dir / "loop_a.txt"),
              "ファイルを読み込めません: " + (dir / "loop_a.txt").string() + " (リンクが循環しています)");
}

TEST(TextReader, TextPastTheLimitIsRefused) {
    TempDir dir;
    // Longer than the limit cannot decode to less: refused before a byte is read (a sparse file).
    const auto large = dir.write("large.txt", "");
    std::filesystem::resize_file(large, MAX_TEXT_FILE_BYTES + 4);
    EXPECT_EQ(text_error(large), "テキストの読み込みに失敗しました: 取り出す文字が多すぎます（上限 256 MB）");

    // The same count with a small limit, at its edge.
    constexpr std::size_t limit = 1000;
    constexpr std::size_t tripled = limit / 3 + 1;  // bytes that take three each in UTF-8
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
    };
    const Case cases[] = {
        {"UTF-8 at the limit after a byte-order mark", "\xEF\xBB\xBF" + std::string(limit, 'a'), false},
        {"UTF-8 a byte past it", std::string(limit + 1, 'a'), true},
        {"cp932 half-width katakana", std::string(tripled, '\xB1'), true},
        {"bytes of no encoding, each replaced by U+FFFD", std::string(tripled, '\x80'), true},
    };
    for (const auto& c : cases) {
        const auto path = dir.write("limit.txt", c.bytes);
        try {
            const std::string text = text_reader_detail::read_text(path, limit);
            EXPECT_FALSE(c.refused) << c.name;
            EXPECT_EQ(text, std::string(limit, 'a')) << c.name;
        } catch (const TextReadError& e) {
            EXPECT_TRUE(c.refused) << c.name;
            EXPECT_STREQ(e.what(), "テキストの読み込みに失敗しました: 取り出す文字が多すぎます（上限 1000 バイト）")
                << c.name;
        }
    }
}

// A file whose size is not what it reads (the system's own files report 0) is read to its end and
// held to the limit all the same.
TEST(TextReader, FileLongerThanItsSizeIsReadToItsEnd) {
    const std::filesystem::path status_file = "/proc/self/status";
    if (!std::filesystem::exists(status_file)) GTEST_SKIP() << "no /proc";
    const std::string text = read_text(status_file);
    EXPECT_TRUE(text.starts_with("Name:")) << text.substr(0, 40);
    EXPECT_GT(text.size(), 100u);

    try {
        text_reader_detail::read_text(status_file, 20);
        ADD_FAILURE() << "a text past the limit was read";
    } catch (const TextReadError& e) {
        EXPECT_STREQ(e.what(), "テキストの読み込みに失敗しました: 取り出す文字が多すぎます（上限 20 バイト）");
    }
}

TEST(TextReader, DeniedAccessGivesAClearError) {
    TempDir dir;
    const auto path = dir.write("secret.txt", "秘密");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    if (::access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "running with rights that ignore file permissions";
    EXPECT_EQ(text_error(path), "ファイルを読み込めません: " + path.string() + " (アクセスが拒否されました)");
}

}  // namespace
}  // namespace orvanta
