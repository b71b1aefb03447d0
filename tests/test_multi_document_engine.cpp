#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "app/base/errors.hpp"
#include "app/model/result_json.hpp"
#include "app/multi/multi_document_engine.hpp"
#include "app/rules/rule_loader.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

DeterminationResult amendment(std::string path, std::optional<std::int64_t> round, Strings dates = {}) {
    DeterminationResult d;
    d.file_path = std::move(path);
    d.document_kind = "change_agreement";
    CrossDocKeys keys;
    keys.amendment_round = round;
    keys.dates = std::move(dates);
    d.cross_doc_keys = std::move(keys);
    return d;
}

const RuleSet& shipped() {
    static const RuleSet rules = load_rules(test::shipped_rules_dir());
    return rules;
}

fs::path sample(std::string_view name) {
    return test::source_dir() / "samples" / name;
}

[[maybe_unused]] bool has(const Strings& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(AmendmentChains, OrderedByNumberThenFirstDateThenPath) {
    // Numbered 2, unnumbered, 1: sorted 1, 2, unnumbered.
    std::vector<DeterminationResult> docs{amendment("b.txt", 2), amendment("c.txt", std::nullopt), amendment("a.txt", 1)};
    docs.emplace_back();  // a document of another kind takes no part
    docs.back().file_path = "other.txt";
    docs.back().document_kind = "contract";
    const auto chains = detect_amendment_chains(docs);
    ASSERT_EQ(chains.size(), 2U);
    EXPECT_EQ(chains[0].left_file, "a.txt");
    EXPECT_EQ(chains[0].right_file, "b.txt");
    EXPECT_DOUBLE_EQ(chains[0].confidence, 0.8);
    EXPECT_EQ(chains[0].note, "連続する変更覚書（順序確定）");
    EXPECT_EQ(chains[0].score_factors.up, (Strings{"変更覚書が連続して検出", "回数表記から順序を確定（第1回 → 第2回）"}));
    EXPECT_EQ(chains[1].left_file, "b.txt");
    EXPECT_EQ(chains[1].right_file, "c.txt");
    EXPECT_DOUBLE_EQ(chains[1].confidence, 0.55);
    EXPECT_EQ(chains[1].note, "連続する変更覚書（順序候補）");
    EXPECT_EQ(chains[1].score_factors.down, Strings{"回数表記なし、順序は推定"});
    ASSERT_EQ(chains[1].matched_keys.size(), 1U);
    EXPECT_EQ(chains[1].matched_keys[0].first, "chain_order");
    EXPECT_EQ(chains[1].matched_keys[0].second.find("left_round")->as_int(), 2);
    EXPECT_TRUE(chains[1].matched_keys[0].second.find("right_round")->is_null());

    // Unnumbered with equal first dates: by path; the first date as extracted, not the earliest.
    const auto by_path = detect_amendment_chains({amendment("z.txt", std::nullopt, {"2024-05-01"}),
                                                  amendment("y.txt", std::nullopt, {"2024-05-01"}),
                                                  amendment("x.txt", std::nullopt, {"2024-06-01", "2024-01-01"})});
    ASSERT_EQ(by_path.size(), 2U);
    EXPECT_EQ(by_path[0].left_file, "y.txt");
    EXPECT_EQ(by_path[0].right_file, "z.txt");
    EXPECT_EQ(by_path[1].right_file, "x.txt");

    EXPECT_TRUE(detect_amendment_chains({amendment("only.txt", 1)}).empty());
}

TEST(MultiDocumentEngine, SinglePathGivesOneDocumentAndNoRelation) {
    const auto r = run_multi_determination({sample("05_purchase_order.txt")}, shipped());
    ASSERT_EQ(r.documents.size(), 1U);
    EXPECT_TRUE(r.relations.empty());
    EXPECT_TRUE(r.relation_warnings.empty());
    EXPECT_TRUE(r.cross_document_evidence.empty());
}

// The per-file determinations run on several threads; the answer must not depend on how many.
TEST(MultiDocumentEngine, ParallelRunEqualsOneByOneAndReportsProgress) {
    const std::vector<fs::path> paths{sample("08_quotation.txt"), sample("05_purchase_order.txt"),
                                      sample("07_order_acceptance.txt"), sample("04_basic_transaction_contract.txt"),
                                      sample("09_amendment_memorandum.txt"), sample("contract.pdf")};
    MultiRunOptions serial;
    serial.workers = 1;
    MultiRunOptions parallel;
    parallel.workers = 4;
    std::vector<std::size_t> done;
    Strings seen;
    parallel.progress = [&](std::size_t n, std::size_t total, const fs::path& p) {
        EXPECT_EQ(total, paths.size());
        done.push_back(n);
        seen.push_back(p.string());
    };
    const auto a = run_multi_determination(paths, shipped(), DEFAULT_DELIVERY_MODE, serial);
    const auto b = run_multi_determination(paths, shipped(), DEFAULT_DELIVERY_MODE, parallel);
    EXPECT_EQ(to_json(a).dump(), to_json(b).dump());
    EXPECT_EQ(done, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
    std::sort(seen.begin(), seen.end());
    Strings expected;
    for (const auto& p : paths) expected.push_back(p.string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(b.documents[i].file_path, paths[i].string());
}

TEST(MultiDocumentEngine, FailureAndCancellationReturnNothing) {
    test::TempDir dir;
    const auto missing = dir / "missing.txt";
    const std::string thrown = test::thrown_by([&] {
        run_multi_determination({sample("05_purchase_order.txt"), missing, dir / "also_missing.txt"}, shipped());
    });
    EXPECT_TRUE(thrown.find(missing.string()) != std::string::npos) << thrown;
    EXPECT_TRUE(thrown.find("also_missing") == std::string::npos) << thrown;

    std::atomic<bool> cancel{true};
    MultiRunOptions options;
    options.cancel = &cancel;
    EXPECT_EQ(test::thrown_by([&] {
                  run_multi_determination({sample("05_purchase_order.txt"), sample("07_order_acceptance.txt")},
                                          shipped(), DEFAULT_DELIVERY_MODE, options);
              }),
              "ReadCancelledError: 解析を中止しました");
}

}  // namespace
}  // namespace orvanta
