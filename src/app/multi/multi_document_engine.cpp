/*
 * Runs the per-file determination over several files, then links the results. determine_all
 * produces the results in input order. detect_relations and detect_amendment_chains give the
 * relations, which apply_corrections writes back into both sides as links, summaries, warnings and
 * review points. The cross-document amount resolver runs next, then master-limit promotion and the
 * amendment review points, and finally each relation yields run-level warnings and evidence
 * entries. Every step changes out.documents in place, so the order matters: later steps skip
 * fields that earlier ones have already filled.
 */
#include "app/multi/multi_document_engine.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "app/base/errors.hpp"
#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"
#include "app/multi/cross_document_amount_resolver.hpp"
#include "app/multi/document_relation_detector.hpp"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

// Display label for each relation type, looked up through label_or_key for the summary and warning
// texts.
constexpr std::array<Label, 6> RELATION_LABEL{{
    {"order_acceptance_pair", "発注書／注文書 ↔ 注文請書"},
    {"amendment_pair", "原契約 ↔ 変更覚書"},
    {"amendment_chain", "変更覚書チェーン"},
    {"master_individual_pair", "基本契約 ↔ 個別契約／発注書"},
    {"quotation_order_pair", "見積書 ↔ 注文書／注文請書"},
    {"contract_attachment_pair", "契約書 ↔ 別紙／仕様書"},
}};

constexpr std::array<Label, 4> MASTER_LIMIT_LABEL{{
    {"annual_cap", "年間上限額"},
    {"contract_cap", "契約期間中上限額"},
    {"min_guarantee", "最低保証額"},
    {"planned_total", "予定総額"},
}};

// Lower wins when a basic contract states several limits; kinds not listed rank 99, behind all of
// these.
constexpr std::array<std::pair<std::string_view, int>, 4> MASTER_LIMIT_PRIORITY{{
    {"annual_cap", 0},
    {"contract_cap", 1},
    {"planned_total", 2},
    {"min_guarantee", 3},
}};

constexpr std::array<std::string_view, 4> AMENDMENT_REVIEW_POINTS{
    "各変更覚書ごとに課税文書該当性を確認してください。",
    "原契約の文書号数と記載金額を確認してください。",
    "各変更が増額・減額・条件変更のいずれかを確認してください。",
    "最終的な契約条件は、原契約と全変更覚書を通して確認してください。",
};

constexpr std::string_view CONSISTENCY_REVIEW = "関連文書との整合性を要確認";

constexpr std::string_view CHAIN_NOTE_NUMBERED = "連続する変更覚書（順序確定）";
constexpr std::string_view CHAIN_NOTE_GUESSED = "連続する変更覚書（順序候補）";

constexpr std::string_view AMENDMENT_CHAIN_AMOUNT_NOTE =
    "変更覚書チェーンの金額は参考表示です。各変更覚書が印紙税上どの文書号数に該当するか、"
    "また増額・減額変更の取扱いは、原契約および各変更覚書の記載内容ごとに確認してください。";

int master_limit_priority(std::string_view kind) {
    for (const auto& [k, p] : MASTER_LIMIT_PRIORITY) {
        if (k == kind) return p;
    }
    return 99;
}

bool is_amendment(const DeterminationResult& d) {
    return d.document_kind == "change_agreement" || d.document_kind == "memorandum";
}

// Linear search by path: the first document with that path is returned, or nullptr when there is
// none, and callers skip such relations.
DeterminationResult* find_document(std::vector<DeterminationResult>& docs, const std::string& path) {
    for (auto& d : docs) {
        if (d.file_path == path) return &d;
    }
    return nullptr;
}

std::vector<std::string> key_names(const KeyPoints& points) {
    std::vector<std::string> names;
    names.reserve(points.size());
    for (const auto& [name, details] : points) names.push_back(name);
    return names;
}

// The key-point names joined with "、", or the given text when there are none.
std::string joined_or(const KeyPoints& points, std::string_view none) {
    return points.empty() ? std::string(none) : join(key_names(points), "、");
}

// The per-file determinations, on a few worker threads; results keep the input order. The first
// failing file in input order is the one reported, as a one-by-one run would.
std::vector<DeterminationResult> determine_all(const std::vector<fs::path>& paths, const RuleSet& rules,
                                               std::string_view delivery_mode, const MultiRunOptions& options) {
    // A null cancel pointer means the run cannot be cancelled.
    const auto cancelled = [&] { return options.cancel != nullptr && options.cancel->load(); };
    ReadOptions read_options = options.read_options;
    // The same flag is passed into the reads, so reads already running can stop too.
    if (options.cancel != nullptr) read_options.cancel = options.cancel;

    // One slot per input; each index is claimed by exactly one worker through `next`, so the slots
    // are written without a lock.
    std::vector<std::optional<DeterminationResult>> results(paths.size());
    std::vector<std::exception_ptr> errors(paths.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex progress_mutex;
    std::size_t done = 0;

    const auto work = [&] {
        for (;;) {
            // After any failure or cancellation no new file is claimed; files that were already
            // claimed still finish.
            if (failed.load() || cancelled()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= paths.size()) return;
            try {
                results[i] = run_determination(paths[i], rules, delivery_mode, read_options);
            } catch (...) {
                errors[i] = std::current_exception();
                failed.store(true);
                // A failed file reports no progress; the loop goes back to check the flags.
                continue;
            }
            if (options.progress) {
                // The lock serialises both the done counter and the user callback, so the callback
                // never runs twice at once.
                const std::scoped_lock lock(progress_mutex);
                options.progress(++done, paths.size(), paths[i]);
            }
        }
    };

    unsigned workers = options.workers;
    // hardware_concurrency may report 0, which the clamp turns into 1; the default is at most 4
    // workers.
    if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    // Never more workers than files; with no files this is 0, and work() returns at once on the
    // calling thread.
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, paths.size()));
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::jthread> pool;
        pool.reserve(workers);
        // The jthreads join when `pool` leaves this block, so every result and error slot is final
        // before the checks below read them.
        for (unsigned t = 0; t < workers; ++t) pool.emplace_back(work);
    }

    // A cancelled read is reported as the cancellation of the whole run, not as a file's fault.
    if (cancelled()) throw ReadCancelledError("解析を中止しました");
    // Only std::exception is caught here and rethrown as Error naming the file; any other
    // exception propagates unchanged.
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (!errors[i]) continue;
        try {
            std::rethrow_exception(errors[i]);
        } catch (const std::exception& e) {
            throw Error(naming_file(paths[i].string(), e.what()));
        }
    }
    std::vector<DeterminationResult> out;
    out.reserve(results.size());
    // Reached only with no error and no cancellation, when every slot holds a result.
    for (auto& r : results) out.push_back(std::move(*r));
    return out;
}

// A conflicting key: a warning on each side naming the other, and one consistency review point per
// document whatever the number of its conflicting relations.
void add_conflict_notes(DeterminationResult& left, DeterminationResult& right, const DocumentRelation& rel) {
    if (rel.conflicting_points.empty()) return;
    const std::string conflicts = join(key_names(rel.conflicting_points), "、");
    const auto warning = [&](const DeterminationResult& other) {
        return "関連文書（" + file_name_of(other.file_path) + "）と " + conflicts +
               " が一致していません。原本との突合が必要です。";
    };
    append_unique(left.warnings, warning(right));
    append_unique(right.warnings, warning(left));
    // The review point is found by substring, so a second conflicting relation adds none; only the
    // first one's keys appear in it.
    for (DeterminationResult* d : {&left, &right}) {
        const bool present = std::any_of(d->needs_review_points.begin(), d->needs_review_points.end(),
                                         [](const std::string& p) { return contains(p, CONSISTENCY_REVIEW); });
        if (!present) d->needs_review_points.push_back(std::string(CONSISTENCY_REVIEW) + "（" + conflicts + "）");
    }
}

// What a believed relation (confidence 0.5 or more) says about each side, by its type.
void add_type_notes(DeterminationResult& left, DeterminationResult& right, const DocumentRelation& rel) {
    if (rel.confidence < 0.5) return;
    if (rel.relation_type == "order_acceptance_pair") {
        // The left of an order_acceptance_pair is the order side, since order_acceptance only
        // appears as `other` in the kind table. A Safe risk level is raised to Caution; other
        // levels are left alone.
        if (left.risk_level == RiskLevel::Safe) left.risk_level = RiskLevel::Caution;
        left.relation_summaries.emplace_back(
            "注文請書とセットで運用されており、契約成立を証する文書に該当する可能性あり。");
    } else if (rel.relation_type == "amendment_pair") {
        // The amendment is the right document when it is a change agreement or memorandum,
        // otherwise the left; the other side is the parent whose main article is quoted, or 号数不明
        // when it has none.
        DeterminationResult& amendment = is_amendment(right) ? right : left;
        const DeterminationResult& parent = &amendment == &right ? left : right;
        const ArticleCandidate* main = parent.main();
        amendment.relation_summaries.push_back("原契約は " + (main != nullptr ? main->article_name : "号数不明") +
                                               " と判定されました。変更覚書の重要事項変更が同号に対する影響を持つ"
                                               "可能性があります。");
    } else if (rel.relation_type == "master_individual_pair") {
        // The basic_contract side is the master; the kind table puts it on the left for this type.
        DeterminationResult& master = left.document_kind == "basic_contract" ? left : right;
        DeterminationResult& individual = &master == &left ? right : left;
        master.relation_summaries.push_back("個別契約／発注書（" + file_name_of(individual.file_path) +
                                            "）が関連付けられています。記載金額確定の補助材料となります。");
        individual.relation_summaries.push_back("基本契約（" + file_name_of(master.file_path) +
                                                "）の枠組み下にある個別契約／発注書です。第7号性は基本契約側で評価。");
    }
}

// Each relation, chains included, links both documents and gives each a summary line naming the
// other. Type notes only follow from confidence 0.5 up, and chain relations get no type note.
void apply_corrections(std::vector<DeterminationResult>& docs, const std::vector<DocumentRelation>& relations) {
    for (const auto& rel : relations) {
        DeterminationResult* left = find_document(docs, rel.left_file);
        DeterminationResult* right = find_document(docs, rel.right_file);
        if (left == nullptr || right == nullptr) continue;
        // append_unique keeps each link once, even when a pair is joined by more than one
        // relation.
        append_unique(left->related_documents, right->file_path);
        append_unique(right->related_documents, left->file_path);

        // Shared by both summary lines, e.g. "order_no、amount" with conf=0.80.
        const std::string keys = joined_or(rel.matched_keys, "（キー一致なし）");
        const std::string label = label_or_key(RELATION_LABEL, rel.relation_type);
        const std::string conf = format_fixed(rel.confidence, 2);
        const std::string left_name = file_name_of(left->file_path);
        const std::string right_name = file_name_of(right->file_path);
        left->relation_summaries.push_back("[関連] " + label + " ↔ " + right_name + "（一致：" + keys +
                                           "、conf=" + conf + "）");
        right->relation_summaries.push_back("[関連] " + label + " ↔ " + left_name + "（一致：" + keys +
                                            "、conf=" + conf + "）");

        add_conflict_notes(*left, *right, rel);
        add_type_notes(*left, *right, rel);
    }
}

// Runs after the cross-document resolver, so a basic contract that already has a cross-document
// primary amount keeps it; only contracts whose keys hold stated limits are considered.
void promote_master_limits(std::vector<DeterminationResult>& docs, std::vector<std::string>& summaries) {
    for (auto& d : docs) {
        if (d.document_kind != "basic_contract" || !d.cross_doc_keys ||
            d.cross_doc_keys->master_amount_limits.empty() || d.cross_document_primary_amount) {
            continue;
        }
        auto limits = d.cross_doc_keys->master_amount_limits;
        // Stable sort on a copy: annual_cap comes ahead of contract_cap, planned_total,
        // min_guarantee and then unknown kinds, and ties keep their extracted order; the
        // document's own limit list stays as extracted.
        std::stable_sort(limits.begin(), limits.end(), [](const auto& a, const auto& b) {
            return master_limit_priority(a.first) < master_limit_priority(b.first);
        });
        const auto& [kind, value] = limits.front();
        const std::string kind_label = label_or_key(MASTER_LIMIT_LABEL, kind);
        const std::string yen = format_yen(value);
        CrossDocumentAmountCandidate c;
        c.target_file = d.file_path;
        // Source and target are the same file, because the amount comes from the contract's own
        // text, not from a related document.
        c.source_file = d.file_path;
        c.relation_type = "master_self_limit";
        c.amount = value;
        c.amount_status = AmountStatus::Known;
        c.confidence = 0.85;
        c.reason = "基本契約本文に " + kind_label + " " + yen + " 円の明記があり、記載金額候補としました。";
        c.evidence.push_back("基本契約本文に " + kind_label + " の記載: " + yen + " 円");
        c.label = kind;
        // Stored as a candidate and, at the same time, made the primary amount.
        d.cross_document_amount_candidates.push_back(c);
        d.cross_document_primary_amount = std::move(c);
        d.cross_document_amount_note = "基本契約本文の " + kind_label + " を記載金額候補として補完しました。";
        summaries.push_back("[master_self_limit] " + file_name_of(d.file_path) + "：" + yen + " 円（" + kind + "）");
    }
}

void augment_amendment_review_points(std::vector<DeterminationResult>& docs) {
    for (auto& d : docs) {
        if (!is_amendment(d)) continue;
        for (std::string_view point : AMENDMENT_REVIEW_POINTS) append_unique(d.needs_review_points, std::string(point));
        // The chain amount note only fills an empty note, so a note set earlier, e.g. by the
        // resolver, stays.
        if (!d.change_amount_analyses.empty() && d.cross_document_amount_note.empty()) {
            d.cross_document_amount_note = std::string(AMENDMENT_CHAIN_AMOUNT_NOTE);
        }
    }
}

std::string relation_warning(const DocumentRelation& rel) {
    const std::string head = label_or_key(RELATION_LABEL, rel.relation_type) +
                             "（confidence=" + format_fixed(rel.confidence, 2) + ", " +
                             label_or_key(CONFIDENCE_LEVEL_LABELS, rel.confidence_level()) + "）";
    const std::string keys = joined_or(rel.matched_keys, "（一致キーなし）");
    const std::string& type = rel.relation_type;
    // Conflicts come first: a relation with any conflicting point gets the conflict text whatever
    // its type.
    if (!rel.conflicting_points.empty()) {
        return head + " の関連が検出されました（一致：" + keys + "、競合：" +
               join(key_names(rel.conflicting_points), "、") +
               "）。番号などのキーは一致するものの、金額・件名等で食い違いがあります。両文書の整合性を要確認です。";
    }
    if (type == "order_acceptance_pair") {
        return head + "：発注書と注文請書の組合せ（一致：" + keys +
               "）。契約成立を証する文書として課税文書（第2号文書等）に該当する可能性があります。";
    }
    if (type == "amendment_pair") {
        return head + "：原契約と変更覚書の組合せ（一致：" + keys +
               "）。変更覚書の課税関係は原契約の文書号数に依存するため、両文書を併せてご確認ください。";
    }
    if (type == "amendment_chain") {
        return head + "：変更覚書が連続して存在します（一致：" + keys +
               "）。変更内容の累積・最新版確認、最終的な記載金額・契約条件をご確認ください。";
    }
    if (type == "master_individual_pair") {
        return head + "：基本契約と個別契約／発注書の組合せ（一致：" + keys +
               "）。基本契約は第7号文書に該当する可能性、個別契約は記載金額の確定材料となる可能性があります。";
    }
    if (type == "quotation_order_pair") {
        return head + "：見積書と注文書／注文請書の組合せ（一致：" + keys +
               "）。見積書の金額が引用先として記載金額の根拠になる可能性があります。";
    }
    if (type == "contract_attachment_pair") {
        return head + "：契約書と別紙／仕様書の組合せ（一致：" + keys +
               "）。別紙の内容により記載金額・課税区分が影響を受ける可能性があります。";
    }
    // Fallback for relation types without their own text.
    return head + " の関連が検出されました（一致：" + keys + "）。";
}

// The details of the first matched key with that name, or nullptr when there is none.
const RuleValue* matched(const DocumentRelation& rel, std::string_view key) {
    for (const auto& [name, details] : rel.matched_keys) {
        if (name == key) return &details;
    }
    return nullptr;
}

std::vector<std::string> supplementary_warnings(const DocumentRelation& rel) {
    std::vector<std::string> out;
    if (matched(rel, "amount_tax_included_equivalent") != nullptr) {
        out.emplace_back("税込・税抜差の可能性があります。両文書の消費税表示を確認してください。");
    }
    // The years come from the details that score_subject attaches to subject_weak; a missing field
    // prints as empty.
    if (const RuleValue* weak = matched(rel, "subject_weak")) {
        out.push_back("年度違いの可能性があります（" + text_or(*weak, "left_year", "") + " ⇔ " +
                      text_or(*weak, "right_year", "") + "）。別契約・別年度案件でないか確認してください。");
    }
    // Found by the text of the down factors that the PDF quality penalty writes.
    if (std::any_of(rel.score_factors.down.begin(), rel.score_factors.down.end(),
                    [](const std::string& f) { return contains(f, "PDF抽出品質"); })) {
        out.emplace_back("PDF抽出品質が低いため、関連文書判定の信頼度が下がっています。原本との突合をお勧めします。");
    }
    return out;
}

// The value is only added when details is a map holding that side's key; chain_order details hold
// left_round and right_round, so chain evidence carries the files only.
RuleValue evidence_side(const std::string& file, const RuleValue& details, std::string_view side) {
    RuleValue::Map m{{"file", RuleValue::text(file)}};
    if (const RuleValue* v = details.is_map() ? details.find(side) : nullptr) m.emplace_back("value", *v);
    return RuleValue::map(std::move(m));
}

// One evidence entry per key point; key_field tells matched entries from conflicting ones.
void add_evidence(std::vector<RuleValue>& out, const DocumentRelation& rel, const KeyPoints& points,
                  std::string_view key_field) {
    for (const auto& [name, details] : points) {
        out.push_back(RuleValue::map({
            {"relation", RuleValue::text(rel.relation_type)},
            {"left", evidence_side(rel.left_file, details, "left")},
            {"right", evidence_side(rel.right_file, details, "right")},
            {std::string(key_field), RuleValue::text(name)},
        }));
    }
}

}  // namespace

// Chains are built from change agreements and memoranda alone, whatever contract each refers to;
// fewer than two give no chain.
std::vector<DocumentRelation> detect_amendment_chains(const std::vector<DeterminationResult>& documents) {
    std::vector<const DeterminationResult*> amendments;
    for (const auto& d : documents) {
        if (is_amendment(d)) amendments.push_back(&d);
    }
    if (amendments.size() < 2) return {};
    const auto round_of = [](const DeterminationResult* d) -> std::optional<std::int64_t> {
        return d->cross_doc_keys ? d->cross_doc_keys->amendment_round : std::nullopt;
    };
    // Sort order: amendment round (a missing round counts as 999, so it sorts after numbered
    // ones), then the first extracted date as a string, then the file path, which makes the order
    // total.
    const auto sort_key = [&](const DeterminationResult* d) {
        const auto round = round_of(d);
        std::string first_date;
        if (d->cross_doc_keys && !d->cross_doc_keys->dates.empty()) first_date = d->cross_doc_keys->dates.front();
        return std::make_tuple(round.value_or(999), std::move(first_date), d->file_path);
    };
    std::stable_sort(amendments.begin(), amendments.end(),
                     [&](const auto* a, const auto* b) { return sort_key(a) < sort_key(b); });

    std::vector<DocumentRelation> chains;
    // Each adjacent pair in that order becomes one relation, so n amendments give n-1 links; e.g.
    // rounds 1 and 2 plus an unnumbered one give 1→2 at 0.8 and 2→unnumbered at 0.55.
    for (std::size_t i = 0; i + 1 < amendments.size(); ++i) {
        const DeterminationResult& l = *amendments[i];
        const DeterminationResult& r = *amendments[i + 1];
        const auto lr = round_of(&l);
        const auto rr = round_of(&r);
        const bool numbered = lr && rr;
        DocumentRelation c;
        c.relation_type = "amendment_chain";
        c.left_file = l.file_path;
        c.right_file = r.file_path;
        c.left_kind = l.document_kind;
        c.right_kind = r.document_kind;
        // Confidence depends only on whether both rounds are known; no keys are compared, and
        // chains skip the 0.5 filter of detect_relations.
        c.confidence = numbered ? 0.8 : 0.55;
        const auto round_value = [](const std::optional<std::int64_t>& v) {
            return v ? RuleValue::integer(*v) : RuleValue();
        };
        c.matched_keys.emplace_back(
            "chain_order", RuleValue::map({{"left_round", round_value(lr)}, {"right_round", round_value(rr)}}));
        c.note = numbered ? CHAIN_NOTE_NUMBERED : CHAIN_NOTE_GUESSED;
        c.score_factors.up.emplace_back("変更覚書が連続して検出");
        if (numbered) {
            c.score_factors.up.push_back("回数表記から順序を確定（第" + std::to_string(*lr) + "回 → 第" +
                                         std::to_string(*rr) + "回）");
        } else {
            c.score_factors.down.emplace_back("回数表記なし、順序は推定");
        }
        chains.push_back(std::move(c));
    }
    return chains;
}

MultiDeterminationResult run_multi_determination(const std::vector<fs::path>& paths, const RuleSet& rules,
                                                 std::string_view delivery_mode, const MultiRunOptions& options) {
    MultiDeterminationResult out;
    // Throws on the first failing file or on cancellation, before any relation work starts.
    out.documents = determine_all(paths, rules, delivery_mode, options);

    // Pair relations come first and chains are appended after them; warnings and evidence keep
    // that order.
    out.relations = detect_relations(out.documents);
    auto chains = detect_amendment_chains(out.documents);
    std::move(chains.begin(), chains.end(), std::back_inserter(out.relations));

    // The corrections need the full relation list, chains included.
    apply_corrections(out.documents, out.relations);
    out.amount_resolution_summaries = resolve_cross_document_amounts(out.documents, out.relations);
    // Must follow the resolver: it skips basic contracts the resolver already gave a primary
    // amount, and it appends its lines after the resolver's summaries.
    promote_master_limits(out.documents, out.amount_resolution_summaries);
    // Runs last, so its note only fills what the earlier steps left empty.
    augment_amendment_review_points(out.documents);

    for (const auto& rel : out.relations) {
        // The main warning is pushed for each relation even when identical to an earlier one; only
        // the supplementary warnings are deduplicated against the whole list.
        out.relation_warnings.push_back(relation_warning(rel));
        for (auto& w : supplementary_warnings(rel)) append_unique(out.relation_warnings, std::move(w));
    }
    for (const auto& rel : out.relations) {
        add_evidence(out.cross_document_evidence, rel, rel.matched_keys, "matched_key");
        add_evidence(out.cross_document_evidence, rel, rel.conflicting_points, "conflicting_key");
    }
    return out;
}

}  // namespace orvanta
