/*
 * Tests ZipArchive's listing, lookup, reading and refusal rules. Names come back in archive order.
 * A ZipError carries a message naming the failing entry. Inputs that are not zip archives are
 * refused when the object is constructed. Two limits are checked: a per-entry cap, given as the
 * second constructor argument and measured on the bytes actually inflated, and a total cap, given
 * as the third, that every successful read counts against. open_error and read_error turn a thrown
 * ZipError into its message so expectations compare strings, returning "(no error)" when nothing
 * throws.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/readers/zip_archive.hpp"
#include "test_support.hpp"

// zip_bomb*.docx are written by scripts/make_docx_fixtures.py: word/document.xml inflates to
// ZIP_BOMB_SIZE bytes; in the lying one both headers claim 1000.

namespace orvanta {
namespace {

using test::fixture;
using test::stored_zip;
using test::TempDir;

// The bomb tests use this size and one less to show that the cap is inclusive: a cap equal to it
// passes, and one byte under is refused.
constexpr std::size_t ZIP_BOMB_SIZE = 2097453;

std::string open_error(const std::filesystem::path& path) {
    try {
        // Construction alone is the operation under test; the object is dropped as soon as it
        // opens.
        ZipArchive zip(path);
    } catch (const ZipError& e) {
        return e.what();
    }
    return "(no error)";
}

std::string read_error(const ZipArchive& zip, std::string_view name) {
    try {
        zip.read(name);
    } catch (const ZipError& e) {
        return e.what();
    }
    return "(no error)";
}

// Names keep write order, not sorted order, and has is case-sensitive. An empty entry reads as "",
// and read_if_present tells it apart from a missing entry (nullopt), for which read throws.
TEST(ZipArchive, EntriesInArchiveOrder) {
    TempDir dir;
    const auto path =
        dir.write("a.zip", stored_zip({{"word/document.xml", "<本文/>"}, {"empty", ""}, {"[Content_Types].xml", "t"}}));
    const ZipArchive zip(path);
    EXPECT_EQ(zip.names(), (std::vector<std::string>{"word/document.xml", "empty", "[Content_Types].xml"}));
    EXPECT_TRUE(zip.has("empty"));
    EXPECT_FALSE(zip.has("word/Document.xml"));
    EXPECT_EQ(zip.read("word/document.xml"), "<本文/>");
    EXPECT_EQ(zip.read("empty"), "");
    EXPECT_EQ(zip.read_if_present("empty"), std::optional<std::string>(""));
    EXPECT_EQ(zip.read_if_present("missing.xml"), std::nullopt);
    EXPECT_EQ(read_error(zip, "missing.xml"), "entry not found: missing.xml");
}

TEST(ZipArchive, WhatIsNotAZipIsRefusedWhenOpened) {
    TempDir dir;
    const auto empty = dir.write("empty.zip", "");
    const auto cut = stored_zip({{"a.xml", "内容"}});
    // Dropping the last 10 bytes damages the zip's trailing directory record, so the archive is
    // refused at open rather than on the first read.
    const auto truncated = dir.write("truncated.zip", cut.substr(0, cut.size() - 10));
    // A directory with a .zip name fails with the underlying library's message instead of the
    // zip-specific one.
    std::filesystem::create_directories(dir / "folder.zip");
    const std::vector<std::pair<std::filesystem::path, std::string>> cases{
        {fixture("not-a-zip.docx"), "Not a zip archive"},
        {empty, "Not a zip archive"},
        {truncated, "Not a zip archive"},
        {dir / "missing.zip", "No such file"},
        // libzip's own wording; the readers name a folder before opening it.
        {dir / "folder.zip", "Operation not supported"},
    };
    for (const auto& [path, message] : cases) EXPECT_EQ(open_error(path), message) << path;
}

TEST(ZipArchive, CorruptEntryIsAnError) {
    TempDir dir;
    // The entry built with the extra true flag fails its CRC check on read, while its neighbour
    // still reads, so corruption is reported per entry, not per archive.
    const ZipArchive zip(dir.write("crc.zip", stored_zip({{"good.xml", "良い"}, {"bad.xml", "壊れた", true}})));
    EXPECT_EQ(zip.read("good.xml"), "良い");
    EXPECT_EQ(read_error(zip, "bad.xml"), "CRC error: bad.xml");
}

TEST(ZipArchive, EntryPastTheCapIsRefused) {
    TempDir dir;
    // A cap of exactly 100 admits a 100-byte entry; reopening the same file with a cap of 99
    // refuses it.
    const ZipArchive small(dir.write("small.zip", stored_zip({{"a.xml", std::string(100, 'a')}})), 100);
    EXPECT_EQ(small.read("a.xml"), std::string(100, 'a'));
    const ZipArchive smaller(dir / "small.zip", 99);
    EXPECT_EQ(read_error(smaller, "a.xml"), "entry too large when inflated: a.xml");

    // The cap counts what really inflates, whatever the headers claim.
    struct Case {
        const char* fixture;
        std::size_t cap;
        bool refused;
    };
    const Case cases[] = {
        {"zip_bomb.docx", ZIP_BOMB_SIZE, false},
        {"zip_bomb.docx", ZIP_BOMB_SIZE - 1, true},
        {"zip_bomb_lying_size.docx", ZIP_BOMB_SIZE, false},
        {"zip_bomb_lying_size.docx", ZIP_BOMB_SIZE - 1, true},
        {"zip_bomb_lying_size.docx", 1000, true},
    };
    // For the lying fixture, a 1000-byte cap is still refused although the headers claim 1000,
    // because the inflated stream runs past it; a cap of the real size passes despite the small
    // claim.
    for (const auto& c : cases) {
        const ZipArchive zip(fixture(c.fixture), c.cap);
        if (c.refused) {
            EXPECT_EQ(read_error(zip, "word/document.xml"), "entry too large when inflated: word/document.xml")
                << c.fixture << " " << c.cap;
        } else {
            EXPECT_EQ(zip.read("word/document.xml").size(), ZIP_BOMB_SIZE) << c.fixture;
        }
        // Other entries of the same archive stay readable.
        EXPECT_FALSE(zip.read("_rels/.rels").empty()) << c.fixture;
    }
}

TEST(ZipArchive, ReadsPastTheTotalCapAreRefused) {
    // Every read counts, the same entry read again too: one part shown by every sheet of a
    // workbook cannot make the work endless.
    TempDir dir;
    const auto path =
        dir.write("two.zip", stored_zip({{"a.xml", std::string(100, 'a')}, {"b.xml", std::string(50, 'b')}}));
    // Per-entry cap 100, total 200. The first reads use 100+50=150, and re-reading a.xml would
    // reach 250, so it is refused. The refused read leaves the total at 150, so b.xml then reaches
    // exactly 200 and passes, and one more b.xml would reach 250.
    const ZipArchive zip(path, 100, 200);
    EXPECT_EQ(zip.read("a.xml").size(), 100u);
    EXPECT_EQ(zip.read("b.xml").size(), 50u);
    EXPECT_EQ(read_error(zip, "a.xml"), "展開したデータの合計が多すぎます（上限 200 バイト）: a.xml");
    // A refused read counts nothing: what still fits is read.
    EXPECT_EQ(zip.read("b.xml").size(), 50u);
    EXPECT_EQ(read_error(zip, "b.xml"), "展開したデータの合計が多すぎます（上限 200 バイト）: b.xml");
}

}  // namespace
}  // namespace orvanta
