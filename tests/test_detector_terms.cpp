// The one scan a determination makes serves every detector: over the shipped rules it must answer
// each detector term exactly as text.find would, and be built once per rule set, whichever thread
// asks first.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/analysis/normalizer.hpp"
#include "app/pipeline/detector_terms.hpp"
#include "app/readers/text_reader.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

std::string read_sample(const char* name) {
    return normalize(read_text(test::source_dir() / "samples" / name));
}

std::vector<std::size_t> every_find(const TermHits& hits, const std::string& term) {
    std::vector<std::size_t> at;
    for (std::size_t p = hits.find(term); p != TermHits::npos; p = hits.find(term, p + 1)) at.push_back(p);
    return at;
}

std::vector<std::size_t> every_find(std::string_view text, const std::string& term) {
    std::vector<std::size_t> at;
    for (std::size_t p = text.find(term); p != std::string_view::npos; p = text.find(term, p + 1)) at.push_back(p);
    return at;
}

TEST(DetectorTerms, OneScanAnswersEveryShippedTermLikeFind) {
    const RuleSet rules = load_rules(test::shipped_rules_dir(), std::filesystem::path());
    const std::vector<std::string> terms = detector_terms(rules);
    ASSERT_FALSE(terms.empty());
    // The terms back to back (each one's tail runs into the next one's head), the same text cut to
    // start and end inside terms, and real documents.
    std::string joined;
    for (const std::string& t : terms) joined += t;
    const std::vector<std::string> texts{joined, joined.substr(5, joined.size() - 11),
                                         read_sample("02_construction_contract.txt"),
                                         read_sample("40_sales_receipt.txt")};
    const TermMatcher& matcher = detector_term_matcher(rules);
    for (const std::string& text : texts) {
        const TermHits hits = matcher.scan(text);
        for (const std::string& t : terms) {
            ASSERT_EQ(every_find(hits, t), every_find(text, t)) << t;
            // A window around the middle, as the windowed searches ask.
            const std::size_t from = text.size() / 3;
            const std::size_t to = from + 200;
            ASSERT_EQ(hits.find_in(t, from, to), std::string_view(text).substr(0, to).find(t, from)) << t;
        }
    }
}

TEST(DetectorTerms, BuiltOncePerRuleSetWhicheverThreadAsksFirst) {
    const RuleSet rules = load_rules(test::shipped_rules_dir(), std::filesystem::path());
    const RuleSet copy = rules;
    std::vector<const TermMatcher*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = &detector_term_matcher(i % 2 ? copy : rules); });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](const TermMatcher* m) { return m == seen[0]; }));
}

}  // namespace
}  // namespace orvanta
