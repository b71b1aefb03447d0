#pragma once

// Article 5 (merger, company split): what its classifier found.
// Only the part that the decision stages read is declared so far; the classifier adds the rest.

namespace orvanta {

struct Article5Analysis {
    bool is_candidate = false;  // a candidate was returned
};

}  // namespace orvanta
