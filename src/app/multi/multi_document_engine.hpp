#pragma once

// Several files as one determination: each through the single-document pipeline, then relations,
// amendment chains, corrections, carried amounts, master limits, amendment review points,
// relation warnings and cross-document evidence.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/result_model.hpp"
#include "app/pipeline/engine.hpp"

namespace orvanta {

// Called after each file is determined (from a worker thread): files done, total, that file's path.
using MultiProgress = std::function<void(std::size_t done, std::size_t total, const std::filesystem::path& path)>;

struct MultiRunOptions {
    ReadOptions read_options{};
    MultiProgress progress{};
    // Set from any thread to stop: the run throws ReadCancelledError and returns nothing.
    const std::atomic<bool>* cancel = nullptr;
    // Worker threads for the per-file determinations; 0 picks from the machine (at most 4).
    unsigned workers = 0;
};

// The per-file determinations run in parallel and keep the input order; the rest runs in order
// on the caller's thread. A file's error reaches the caller (no partial result).
MultiDeterminationResult run_multi_determination(const std::vector<std::filesystem::path>& paths, const RuleSet& rules,
                                                 std::string_view delivery_mode = DEFAULT_DELIVERY_MODE,
                                                 const MultiRunOptions& options = {});

// Consecutive amendment memoranda, ordered by amendment number, first date and path.
std::vector<DocumentRelation> detect_amendment_chains(const std::vector<DeterminationResult>& documents);

}  // namespace orvanta
