/*
 * Exercises the engine that judges several documents together. A hand-built set of amendments
 * checks how amendment chains are ordered. Single, serial and parallel runs check that results do
 * not depend on worker count. Missing files and a preset cancel flag check failure handling.
 * Written and sample documents check how relations change each document's risk, review points,
 * warnings, evidence and promoted amounts. The helpers build minimal amendment results, load the
 * shipped rules once and find sample files.
 */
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

// Sets only the path, the kind "change_agreement" and the round and dates in the cross-document
// keys, which are the fields the chain tests vary; every other field keeps its default.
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

// The function-local static loads the shipped rules on first use and shares them across all tests.
// The language makes that first initialisation thread-safe, so it is not repeated per test.
const RuleSet& shipped() {
    static const RuleSet rules = load_rules(test::shipped_rules_dir());
    return rules;
}

// Resolves a file under the samples directory of the source tree, so these tests depend on those
// files being present.
fs::path sample(std::string_view name) {
    return test::source_dir() / "samples" / name;
}

// Linear membership test used where only presence matters, not position or count.
bool has(const Strings& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(AmendmentChains, OrderedByNumberThenFirstDateThenPath) {
    // Numbered 2, unnumbered, 1: sorted 1, 2, unnumbered.
    std::vector<DeterminationResult> docs{amendment("b.txt", 2), amendment("c.txt", std::nullopt),
                                          amendment("a.txt", 1)};
    // A default result of kind "contract" sits among three amendments. Getting exactly two chains
    // (one per adjacent pair of the three amendments) shows it was left out.
    docs.emplace_back();  // a document of another kind takes no part
    docs.back().file_path = "other.txt";
    docs.back().document_kind = "contract";
    const auto chains = detect_amendment_chains(docs);
    ASSERT_EQ(chains.size(), 2U);
    EXPECT_EQ(chains[0].left_file, "a.txt");
    EXPECT_EQ(chains[0].right_file, "b.txt");
    // Both rounds are stated, so the order is fixed and confidence is 0.8. The next pair has one
    // unnumbered side and drops to 0.55.
    EXPECT_DOUBLE_EQ(chains[0].confidence, 0.8);
    EXPECT_EQ(chains[0].note, "連続する変更覚書（順序確定）");
    EXPECT_EQ(chains[0].score_factors.up,
              (Strings{"変更覚書が連続して検出", "回数表記から順序を確定（第1回 → 第2回）"}));
    EXPECT_EQ(chains[1].left_file, "b.txt");
    EXPECT_EQ(chains[1].right_file, "c.txt");
    EXPECT_DOUBLE_EQ(chains[1].confidence, 0.55);
    EXPECT_EQ(chains[1].note, "連続する変更覚書（順序候補）");
    EXPECT_EQ(chains[1].score_factors.down, Strings{"回数表記なし、順序は推定"});
    ASSERT_EQ(chains[1].matched_keys.size(), 1U);
    EXPECT_EQ(chains[1].matched_keys[0].first, "chain_order");
    // The chain_order key records both rounds, with null standing for the unnumbered side.
    EXPECT_EQ(chains[1].matched_keys[0].second.find("left_round")->as_int(), 2);
    EXPECT_TRUE(chains[1].matched_keys[0].second.find("right_round")->is_null());

    // Unnumbered with equal first dates: by path; the first date as extracted, not the earliest.
    const auto by_path = detect_amendment_chains({amendment("z.txt", std::nullopt, {"2024-05-01"}),
                                                  amendment("y.txt", std::nullopt, {"2024-05-01"}),
                                                  amendment("x.txt", std::nullopt, {"2024-06-01", "2024-01-01"})});
    // y and z share the first date 2024-05-01, so the path decides y before z. x comes last
    // because its first extracted date is 2024-06-01; its earlier 2024-01-01 is not used.
    ASSERT_EQ(by_path.size(), 2U);
    EXPECT_EQ(by_path[0].left_file, "y.txt");
    EXPECT_EQ(by_path[0].right_file, "z.txt");
    EXPECT_EQ(by_path[1].right_file, "x.txt");

    // One amendment has no neighbour, so no chain is formed.
    EXPECT_TRUE(detect_amendment_chains({amendment("only.txt", 1)}).empty());
}

TEST(MultiDocumentEngine, SinglePathGivesOneDocumentAndNoRelation) {
    // With one path there is nothing to relate, so all three relation outputs stay empty.
    const auto r = run_multi_determination({sample("05_purchase_order.txt")}, shipped());
    ASSERT_EQ(r.documents.size(), 1U);
    EXPECT_TRUE(r.relations.empty());
    EXPECT_TRUE(r.relation_warnings.empty());
    EXPECT_TRUE(r.cross_document_evidence.empty());
}

// The per-file determinations run on several threads; the answer must not depend on how many.
TEST(MultiDocumentEngine, ParallelRunEqualsOneByOneAndReportsProgress) {
    // Six inputs, including a PDF, so each worker count has several files to process.
    const std::vector<fs::path> paths{sample("08_quotation.txt"),
                                      sample("05_purchase_order.txt"),
                                      sample("07_order_acceptance.txt"),
                                      sample("04_basic_transaction_contract.txt"),
                                      sample("09_amendment_memorandum.txt"),
                                      sample("contract.pdf")};
    MultiRunOptions serial;
    serial.workers = 1;
    MultiRunOptions parallel;
    parallel.workers = 4;
    std::vector<std::size_t> done;
    Strings seen;
    // n counts completed files, so the expected sequence is 1 to 6. The paths are compared only
    // after sorting because the order in which files finish is not fixed.
    parallel.progress = [&](std::size_t n, std::size_t total, const fs::path& p) {
        EXPECT_EQ(total, paths.size());
        done.push_back(n);
        seen.push_back(p.string());
    };
    const auto a = run_multi_determination(paths, shipped(), DEFAULT_DELIVERY_MODE, serial);
    const auto b = run_multi_determination(paths, shipped(), DEFAULT_DELIVERY_MODE, parallel);
    // Comparing the JSON dumps compares the whole result, relations and evidence included.
    EXPECT_EQ(to_json(a).dump(), to_json(b).dump());
    EXPECT_EQ(done, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
    std::sort(seen.begin(), seen.end());
    Strings expected;
    for (const auto& p : paths) expected.push_back(p.string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    // Documents come back in input order whatever order the workers finished in.
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(b.documents[i].file_path, paths[i].string());
}

TEST(MultiDocumentEngine, FailureAndCancellationReturnNothing) {
    test::TempDir dir;
    const auto missing = dir / "missing.txt";
    // The first missing path appears in the message and the second does not. The run reports only
    // the first failure in input order and returns no partial result.
    const std::string thrown = test::thrown_by([&] {
        run_multi_determination({sample("05_purchase_order.txt"), missing, dir / "also_missing.txt"}, shipped());
    });
    EXPECT_TRUE(thrown.find(missing.string()) != std::string::npos) << thrown;
    EXPECT_TRUE(thrown.find("also_missing") == std::string::npos) << thrown;

    // The flag is already set before the call, so the run is cancelled before any result is
    // returned, and the thrown message is checked exactly.
    std::atomic<bool> cancel{true};
    MultiRunOptions options;
    options.cancel = &cancel;
    EXPECT_EQ(test::thrown_by([&] {
                  run_multi_determination({sample("05_purchase_order.txt"), sample("07_order_acceptance.txt")},
                                          shipped(), DEFAULT_DELIVERY_MODE, options);
              }),
              "ReadCancelledError: 解析を中止しました");
}

// Small sets through the whole run: an order and its acceptance (the order's SAFE becomes
// CAUTION) with two numbered amendments (a chain, the common review points, the note of a stated
// change); then two master contracts whose own limits are promoted by priority.
TEST(MultiDocumentEngine, CorrectionsChainsLimitsAndReviewPoints) {
    test::TempDir dir;
    const auto po = dir.write("po.txt", "注文書\n注文番号：PO-77\n");
    const auto acc = dir.write("acc.txt", "注文請書\n注文番号：PO-77\n");
    const auto master = dir.write("master.txt", "取引基本契約書\n予定総額は 500万円\n年間上限額 1,000万円\n");
    const auto floor = dir.write("floor.txt", "取引基本契約書\n最低保証額 300万円\n");
    const auto am2 = dir.write("am2.txt", "変更覚書\n第2回\n委託料100万円を150万円に変更する。\n");
    const auto am1 = dir.write("am1.txt", "変更覚書\n第1回\n");
    // Alone, the order is Safe. This is the baseline that pairing with the acceptance raises to
    // Caution.
    ASSERT_EQ(run_determination(po, shipped()).risk_level, RiskLevel::Safe);

    // The input order is po, acc, am2, am1. The pair relation comes before the chain, and the
    // chain's left file is am1 because round 1 sorts before round 2.
    const auto r = run_multi_determination({po, acc, am2, am1}, shipped());
    ASSERT_EQ(r.relations.size(), 2U);
    EXPECT_EQ(r.relations[0].relation_type, "order_acceptance_pair");
    EXPECT_DOUBLE_EQ(r.relations[0].confidence, 0.7);
    EXPECT_EQ(r.relations[1].relation_type, "amendment_chain");
    EXPECT_EQ(r.relations[1].left_file, am1.string());

    // Documents follow input order, so index 0 is po, 2 is am2 and 3 is am1.
    const auto& order = r.documents[0];
    EXPECT_EQ(order.risk_level, RiskLevel::Caution);
    EXPECT_EQ(order.related_documents, Strings{acc.string()});
    EXPECT_EQ(order.relation_summaries,
              (Strings{"[関連] 発注書／注文書 ↔ 注文請書 ↔ acc.txt（一致：order_no、conf=0.70）",
                       "注文請書とセットで運用されており、契約成立を証する文書に該当する可能性あり。"}));
    EXPECT_EQ(r.documents[1].relation_summaries,
              Strings{"[関連] 発注書／注文書 ↔ 注文請書 ↔ po.txt（一致：order_no、conf=0.70）"});

    // There is one warning per relation, each carrying its confidence, a band label and the
    // matched keys.
    EXPECT_EQ(r.relation_warnings,
              (Strings{"発注書／注文書 ↔ 注文請書（confidence=0.70, 中）：発注書と注文請書の組合せ（一致：order_no）。"
                       "契約成立を証する文書として課税文書（第2号文書等）に該当する可能性があります。",
                       "変更覚書チェーン（confidence=0.80, 高）：変更覚書が連続して存在します（一致：chain_order）。"
                       "変更内容の累積・最新版確認、最終的な記載金額・契約条件をご確認ください。"}));
    for (const auto* d : {&r.documents[2], &r.documents[3]}) {
        EXPECT_TRUE(has(d->needs_review_points, "各変更覚書ごとに課税文書該当性を確認してください。"));
        EXPECT_TRUE(has(d->needs_review_points, "最終的な契約条件は、原契約と全変更覚書を通して確認してください。"));
    }
    // Only am2 states a change (100万円 to 150万円), so only it gets the chain amount note.
    EXPECT_TRUE(r.documents[2].cross_document_amount_note.starts_with("変更覚書チェーンの金額は参考表示です。"));
    EXPECT_TRUE(r.documents[3].cross_document_amount_note.empty());  // no change stated

    // One evidence entry per matched key; the chain's key has no left or right value.
    ASSERT_EQ(r.cross_document_evidence.size(), 2U);
    // Index 1 is the chain's evidence, after the pair's order_no entry at index 0.
    const RuleValue& chain = r.cross_document_evidence[1];
    EXPECT_EQ(chain.find("matched_key")->as_text(), "chain_order");
    EXPECT_EQ(chain.find("left")->find("file")->as_text(), am1.string());
    EXPECT_FALSE(chain.find("left")->has("value"));
    EXPECT_EQ(r.cross_document_evidence[0].find("right")->find("value")->as_text(), "PO-77");

    // Master contracts alone: each promotes its own stated limit, the annual cap first.
    const auto limits = run_multi_determination({master, floor}, shipped());
    EXPECT_TRUE(limits.relations.empty());
    EXPECT_EQ(limits.amount_resolution_summaries,
              (Strings{"[master_self_limit] master.txt：10,000,000 円（annual_cap）",
                       "[master_self_limit] floor.txt：3,000,000 円（min_guarantee）"}));
    const auto& m = limits.documents[0];
    ASSERT_TRUE(m.cross_document_primary_amount.has_value());
    EXPECT_EQ(m.cross_document_primary_amount->amount, 10000000);
    EXPECT_EQ(m.cross_document_primary_amount->label, "annual_cap");
    // The cap of 10,000,000 is the only candidate kept, even though the text also states 500万円.
    EXPECT_EQ(m.cross_document_amount_candidates.size(), 1U);
    EXPECT_EQ(m.cross_document_amount_note, "基本契約本文の 年間上限額 を記載金額候補として補完しました。");
}

// The quotation, order and acceptance samples: the quotation number conflicts with the order
// number, so each document carries one consistency review point however many conflicts it has,
// and a warning per conflicting relation.
TEST(MultiDocumentEngine, SampleQuotationOrderAndAcceptance) {
    // Three relations are expected: quotation with order, quotation with acceptance, and the
    // order-acceptance pair last.
    const auto r = run_multi_determination(
        {sample("08_quotation.txt"), sample("05_purchase_order.txt"), sample("07_order_acceptance.txt")}, shipped());
    ASSERT_EQ(r.relations.size(), 3U);
    EXPECT_EQ(r.relations[2].relation_type, "order_acceptance_pair");
    EXPECT_EQ(r.relations[2].left_file, sample("05_purchase_order.txt").string());
    const auto& quotation = r.documents[0];
    // The quotation conflicts with two documents, yet only one consistency review point starts
    // with that prefix, while the warnings below are given per related file.
    EXPECT_EQ(std::count_if(quotation.needs_review_points.begin(), quotation.needs_review_points.end(),
                            [](const std::string& p) { return p.starts_with("関連文書との整合性を要確認"); }),
              1);
    EXPECT_TRUE(has(quotation.needs_review_points, "関連文書との整合性を要確認（order_no）"));
    EXPECT_TRUE(has(quotation.warnings,
                    "関連文書（05_purchase_order.txt）と order_no が一致していません。原本との突合が必要です。"));
    EXPECT_TRUE(has(quotation.warnings,
                    "関連文書（07_order_acceptance.txt）と order_no が一致していません。原本との突合が必要です。"));
    // Both quotation relations give the same main warning; each is kept.
    ASSERT_EQ(r.relation_warnings.size(), 3U);
    // The two quotation relations produce identical warnings and both are kept, so warnings are
    // not deduplicated.
    EXPECT_EQ(r.relation_warnings[0], r.relation_warnings[1]);
    EXPECT_EQ(r.amount_resolution_summaries.size(), 2U);
    // There is one evidence entry per matched key across the three relations, 13 in all.
    EXPECT_EQ(r.cross_document_evidence.size(), 13U);
}

}  // namespace
}  // namespace orvanta
