#pragma once

// The generated contract the benchmarks and scripts/bench-whole-process.sh time: fixed clauses in a
// fixed pseudo-random order, so every machine gets the same bytes for the same size.

#include <cstddef>
#include <string>

namespace orvanta::bench {

// A contract of at least `bytes` bytes: title and preamble, numbered clauses, then the closing and
// the signatures.
std::string contract_text(std::size_t bytes);

}  // namespace orvanta::bench
