#pragma once

// Article 8 (deposit certificate): what its classifier found.
// Only the part that the decision stages read is declared so far; the classifier adds the rest.

namespace orvanta {

struct Article8Analysis {
    bool is_candidate = false;  // a candidate was returned
};

}  // namespace orvanta
