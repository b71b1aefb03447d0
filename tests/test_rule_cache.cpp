/*
 * Tests the on-disk cache of parsed rule trees: encoding and decoding RuleValue trees, the key
 * computed from the raw rule texts, the entry file kept per rules directory, pruning of old files
 * and resolution of the cache directory. Most tests compare what load_rules returns with a cache
 * against what it returns with an empty cache path, which the helpers below use to mean no cache
 * at all. The usual flow is a first load that parses and writes the entry, then a change to the
 * entry or the rules, then a second load that must give the YAML result again.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/base/errors.hpp"
#include "app/base/rule_value.hpp"
#include "app/rules/rule_cache.hpp"
#include "app/rules/rule_loader.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The trees as the YAML gives them, with no cache involved.
std::vector<RuleValue> trees_of(const RuleSet& rs) {
    // Trees are taken in RULE_FILES order, so index 0 is the metadata file, as
    // AnEntryOfAnotherUserIsNotRead relies on.
    std::vector<RuleValue> out;
    for (const auto& file : RULE_FILES) out.push_back(rs[file.key]);
    return out;
}
std::vector<RuleValue> yaml_trees(const fs::path& rules_dir) {
    return trees_of(load_rules(rules_dir, fs::path()));
}

// The raw file texts in RULE_FILES order are what rule_cache_key is given, so a test can compute
// the same key a load would use.
std::vector<std::string> rule_texts(const fs::path& rules_dir) {
    std::vector<std::string> texts;
    for (const auto& file : RULE_FILES) texts.push_back(test::read_file(rules_dir / file.file_name));
    return texts;
}

TEST(RuleCache, EncodingKeepsEveryKindOfValue) {
    RuleValue::Map entries;
    // Every value kind appears at least once, with edge values: the lowest int64, a negative zero,
    // a NaN, a text with an embedded zero byte, an empty key and empty containers.
    entries.emplace_back("null", RuleValue());
    entries.emplace_back("bool", RuleValue::boolean(true));
    entries.emplace_back("int", RuleValue::integer(std::numeric_limits<std::int64_t>::min()));
    entries.emplace_back("real", RuleValue::real(0.55));
    entries.emplace_back("negative_zero", RuleValue::real(-0.0));
    entries.emplace_back("nan", RuleValue::real(std::numeric_limits<double>::quiet_NaN()));
    // The explicit length of 10 keeps the zero byte and the character after it, which the char*
    // constructor alone would cut off.
    entries.emplace_back("text", RuleValue::text(std::string("印紙\0税", 10)));
    entries.emplace_back("", RuleValue::list({RuleValue::list({}), RuleValue::map({}), RuleValue::text("")}));
    RuleValue deep = RuleValue::integer(1);
    // A hundred nested lists check that encoding and decoding cope with deep trees.
    for (int i = 0; i < 100; ++i) deep = RuleValue::list({deep});
    const std::vector<RuleValue> trees{RuleValue::map(std::move(entries)), deep, RuleValue()};

    auto back = decode_rule_trees(encode_rule_trees(trees), trees.size());
    ASSERT_TRUE(back.has_value());
    // With a NaN among the values, this holds only if RuleValue equality treats that NaN as equal
    // to itself.
    EXPECT_EQ(*back, trees);
    // The decoded values share their storage: a part taken out outlives the trees it came from.
    const RuleValue part = back->front().as_map()[7].second;
    back.reset();
    EXPECT_EQ(part, trees.front().as_map()[7].second);
    // Equality is strict enough to tell the cases apart.
    EXPECT_NE(RuleValue::real(0.0), RuleValue::real(-0.0));
    EXPECT_NE(RuleValue::integer(1), RuleValue::real(1.0));
    EXPECT_NE(RuleValue::text("1"), RuleValue::integer(1));
}

TEST(RuleCache, ShippedRulesLoadTheSameFromYamlAndFromTheCache) {
    TempDir place;
    const fs::path cache = place / "cache";
    const auto expected = yaml_trees(test::shipped_rules_dir());
    const RuleSet first = load_rules(test::shipped_rules_dir(), cache);  // parses and writes
    const fs::path file = rule_cache_file(cache, test::shipped_rules_dir());
    ASSERT_TRUE(fs::exists(file));
    const RuleSet second = load_rules(test::shipped_rules_dir(), cache);  // reads
    EXPECT_EQ(trees_of(first), expected);
    EXPECT_EQ(trees_of(second), expected);
    EXPECT_EQ(second.rules_dir(), test::shipped_rules_dir());
    // Private to the user: the directory is made 0700 and holds the entry and nothing else.
    EXPECT_EQ((fs::status(cache).permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 1);
}

TEST(RuleCache, AValidEntryIsWhatLoadingReturns) {
    // Proves the second load reads the cache: an entry made for the current texts wins over them.
    TempDir rules;
    TempDir cache;
    test::copy_rules(rules.path());
    auto trees = yaml_trees(rules.path());
    // Replacing the metadata tree makes the cached content distinguishable from what parsing would
    // give.
    trees[0] = RuleValue::map({{"schema_version", RuleValue::text("from-cache")}});
    const auto key = rule_cache_key(rule_texts(rules.path()));
    // The key comes from the current texts, so the entry matches them even though its trees differ
    // from the YAML.
    write_rule_cache(rule_cache_file(cache.path(), rules.path()), key, trees);
    EXPECT_EQ(trees_of(load_rules(rules.path(), cache.path())), trees);
}

TEST(RuleCache, ADamagedOrStaleEntryIsIgnoredAndRebuilt) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& cache_file, const fs::path& rules_dir)> spoil;
    };
    // The file is removed before writing, so the spoiled bytes go into a new file at the same
    // path.
    const auto rewrite = [](const fs::path& p, const std::function<void(std::string&)>& change) {
        std::string bytes = test::read_file(p);
        change(bytes);
        fs::remove(p);
        std::ofstream(p, std::ios::binary) << bytes;
    };
    // Each case spoils the entry written by the first load: in its bytes, in its kind, or by
    // editing a rule file so the stored key no longer matches the texts. The second load must then
    // ignore the entry and return the YAML trees.
    const std::vector<Case> cases{
        {"empty file", [&](const fs::path& f, const fs::path&) { rewrite(f, [](std::string& b) { b.clear(); }); }},
        {"truncated",
         [&](const fs::path& f, const fs::path&) { rewrite(f, [](std::string& b) { b.resize(b.size() / 2); }); }},
        {"one byte short",
         [&](const fs::path& f, const fs::path&) { rewrite(f, [](std::string& b) { b.pop_back(); }); }},
        {"bytes appended", [&](const fs::path& f, const fs::path&) { rewrite(f, [](std::string& b) { b += "xx"; }); }},
        {"payload bit flipped",
         [&](const fs::path& f, const fs::path&) { rewrite(f, [](std::string& b) { b[b.size() - 3] ^= 0x04; }); }},
        {"foreign magic", [&](const fs::path& f, const fs::path&) { rewrite(f, [](std::string& b) { b[0] = 'X'; }); }},
        {"key changed", [&](const fs::path& f, const fs::path&) { rewrite(f, [](std::string& b) { b[14] ^= 0x01; }); }},
        {"not a file",
         [](const fs::path& f, const fs::path&) {
             fs::remove(f);
             // The entry path becomes a directory; loading must still succeed, and the rebuild
             // check below is skipped because no regular file is there.
             fs::create_directory(f);
         }},
        {"stale: a rule file edited",
         [](const fs::path&, const fs::path& rules) {
             std::ofstream(rules / "00_metadata.yaml", std::ios::app) << "\nextra_key: edited\n";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir rules;
        TempDir cache;
        test::copy_rules(rules.path());
        const fs::path file = rule_cache_file(cache.path(), rules.path());
        (void)load_rules(rules.path(), cache.path());
        c.spoil(file, rules.path());
        const auto expected = yaml_trees(rules.path());
        EXPECT_EQ(trees_of(load_rules(rules.path(), cache.path())), expected);
        // Where a regular file is left, it must be a fresh entry under the key of the current
        // texts that holds the YAML trees, so a bad entry is replaced and not just bypassed.
        if (fs::is_regular_file(file)) {
            const auto rebuilt = read_rule_cache(file, rule_cache_key(rule_texts(rules.path())), RULE_FILES.size());
            ASSERT_TRUE(rebuilt.has_value());
            EXPECT_EQ(*rebuilt, expected);
        }
    }
}

// A change anywhere in the rule texts gives another key, or a stale entry would be trusted.
TEST(RuleCache, KeyTellsApartTextsThatDifferAnywhere) {
    // The texts include an empty one, a run of one repeated byte and multi-byte UTF-8.
    std::vector<std::string> texts{"version: 1\n", std::string(100, 'a'), "", "印紙税\n"};
    const std::uint64_t key = rule_cache_key(texts);
    EXPECT_EQ(rule_cache_key(texts), key);
    for (std::size_t t = 0; t < texts.size(); ++t) {
        for (std::size_t i = 0; i < texts[t].size(); ++i) {
            auto changed = texts;
            // Flipping the lowest bit of each byte in turn covers every position of every text.
            changed[t][i] = static_cast<char>(changed[t][i] ^ 0x01);
            EXPECT_NE(rule_cache_key(changed), key) << "text " << t << " byte " << i;
        }
    }
    // The first two rows join to exactly the same bytes as the base texts, so the key has to
    // depend on where each text ends and how many texts there are, not only on their joined bytes.
    const std::vector<std::vector<std::string>> others{
        {"version: 1\n", std::string(99, 'a'), "a", "印紙税\n"},                     // a byte moved to the next text
        {"version: 1\n", std::string(100, 'a'), "", "印紙税\n", ""},                 // one more (empty) text
        {"version: 1\n", std::string(100, 'a'), "", std::string("印紙税\n\0", 11)},  // a trailing zero byte
        {"version: 1\n", std::string(101, 'a'), "", "印紙税\n"},                     // one byte longer
    };
    for (std::size_t i = 0; i < others.size(); ++i) EXPECT_NE(rule_cache_key(others[i]), key) << i;
}

TEST(RuleCache, AnEntryOfAnotherUserIsNotRead) {
    // Only root can give a file to another owner, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    TempDir rules;
    TempDir cache;
    test::copy_rules(rules.path());
    auto trees = yaml_trees(rules.path());
    trees[0] = RuleValue::text("planted");
    const fs::path file = rule_cache_file(cache.path(), rules.path());
    write_rule_cache(file, rule_cache_key(rule_texts(rules.path())), trees);
    // The planted entry has a valid key and differs only in its owner; the load must fall back to
    // the YAML metadata.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_EQ(load_rules(rules.path(), cache.path())["metadata"], yaml_trees(rules.path())[0]);
}

TEST(RuleCache, AnUnusableCacheDirectoryStillLoads) {
    TempDir place;
    place.write("a_file", "not a directory");
    const auto expected = yaml_trees(test::shipped_rules_dir());
    // The first path is an existing regular file and the second lies beneath one, so neither can
    // serve as a directory; loading must still return the parsed trees.
    for (const fs::path& cache : {place / "a_file", place / "a_file" / "cache"}) {
        SCOPED_TRACE(cache.string());
        EXPECT_EQ(trees_of(load_rules(test::shipped_rules_dir(), cache)), expected);
    }
    // Nothing half-written is left beside the file either.
    EXPECT_EQ(std::distance(fs::directory_iterator(place.path()), fs::directory_iterator()), 1);
}

TEST(RuleCache, PruningRemovesUnusedEntriesAndLeftTemporaryFilesOnly) {
    TempDir cache;
    const auto now = fs::file_time_type::clock::now();
    const auto days = [](int n) { return std::chrono::hours(24 * n); };
    struct Case {
        const char* name;
        std::chrono::hours age;
        bool removed;
    };
    // The ages bracket the limits without naming them. A finished entry goes at 40 days and stays
    // at 20. A leftover with a suffix after .bin goes at 2 hours and stays at 0. Names outside the
    // entry patterns stay at any age.
    const std::vector<Case> cases{
        {"rules-00000000000000aa.bin", days(40), true},
        {"rules-00000000000000bb.bin", days(20), false},
        {"rules-00000000000000cc.bin.Ab12Cd", std::chrono::hours(2), true},
        {"rules-00000000000000dd.bin.Ab12Cd", std::chrono::hours(0), false},
        {"notes.txt", days(400), false},
        {"rules-readme.md", days(400), false},
    };
    for (const auto& c : cases) {
        cache.write(c.name, "x");
        fs::last_write_time(cache / c.name, now - c.age);
    }
    // A directory with an entry's name is kept although it is older than every removed file, so
    // pruning does not remove matching directories.
    fs::create_directory(cache / "rules-00000000000000ee.bin");
    fs::last_write_time(cache / "rules-00000000000000ee.bin", now - days(400));

    prune_rule_cache(cache.path(), now);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(cache / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(cache / "rules-00000000000000ee.bin"));
}

TEST(RuleCache, ReadingKeepsAnOldEntryInUse) {
    TempDir rules;
    TempDir cache;
    test::copy_rules(rules.path());
    const fs::path file = rule_cache_file(cache.path(), rules.path());
    (void)load_rules(rules.path(), cache.path());
    const auto now = fs::file_time_type::clock::now();
    // The entry is backdated past the age at which the pruning test removes entries. The load in
    // between reads it and the entry must survive, so reading has to refresh whatever age prune
    // looks at.
    fs::last_write_time(file, now - std::chrono::hours(24 * 40));
    (void)load_rules(rules.path(), cache.path());
    prune_rule_cache(cache.path(), now);
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(RuleCache, ErrorsAreTheSameWithAWarmCache) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> spoil;
    };
    // The two-fault cases fix which file is reported when several are bad. Both paths must name
    // the same one, so they check files in the same order and stop at the same fault.
    const std::vector<Case> cases{
        {"missing file", [](const TempDir& d) { fs::remove(d / "13_warning_rules.yaml"); }},
        {"broken YAML", [](const TempDir& d) { d.write("05_article7_continuous_basic_contract.yaml", "a: [b\n"); }},
        {"not UTF-8", [](const TempDir& d) { d.write("02_title_aliases.yaml", "k: \x97\xCC\n"); }},
        {"not UTF-8 before a broken one",
         [](const TempDir& d) {
             d.write("02_title_aliases.yaml", "k: \x97\xCC\n");
             d.write("03_tax_requirement_tags.yaml", "tags: {\n");
         }},
        {"broken before one not in UTF-8",
         [](const TempDir& d) {
             d.write("02_title_aliases.yaml", "tags: {\n");
             d.write("03_tax_requirement_tags.yaml", "k: \x97\xCC\n");
         }},
        {"broken before a missing one",
         [](const TempDir& d) {
             d.write("03_tax_requirement_tags.yaml", "tags: {\n");
             fs::remove(d / "20_article8_deposit_certificate.yaml");
         }},
    };
    const auto message = [](const fs::path& rules, const fs::path& cache) {
        try {
            (void)load_rules(rules, cache);
        } catch (const RuleLoadError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir rules;
        TempDir cache;
        test::copy_rules(rules.path());
        (void)load_rules(rules.path(), cache.path());
        // The load before this wrote an entry for the unspoiled texts, so the cached path runs
        // with a stale entry present.
        c.spoil(rules);
        // An empty cache path loads with no cache and gives the reference message.
        const std::string uncached = message(rules.path(), fs::path());
        EXPECT_NE(uncached, "no error");
        EXPECT_EQ(message(rules.path(), cache.path()), uncached);
    }
}

TEST(RuleCache, DirectoryResolution) {
    struct Case {
        const char* own;
        const char* xdg;
        const char* home;
        fs::path expected;
    };
    // A non-empty own directory wins as given. An empty one counts as unset, and the XDG base is
    // used with the program's subdirectory appended. A relative XDG base is ignored in favour of
    // .cache under the home directory. With nothing set, the result is the empty path that
    // load_rules takes as no cache.
    const std::vector<Case> cases{
        {"/own", "/xdg", "/h", "/own"},
        {"", "/xdg", "/h", "/xdg/orvanta-zelkora"},
        {nullptr, "relative", "/h", "/h/.cache/orvanta-zelkora"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_rule_cache_dir(c.own, c.xdg, c.home), c.expected) << (c.xdg ? c.xdg : "(no xdg)");
    }
}

}  // namespace
}  // namespace orvanta
