#pragma once

// Article 15 (assignment of a claim, assumption of a debt): what its classifier found.
// Only the part that the decision stages read is declared so far; the classifier adds the rest.

namespace orvanta {

struct Article15Analysis {
    bool is_candidate = false;  // a candidate was returned
};

}  // namespace orvanta
