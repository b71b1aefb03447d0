#pragma once

// Article 14 (deposit of money or securities): what its classifier found.
// Only the part that the decision stages read is declared so far; the classifier adds the rest.

namespace orvanta {

struct Article14Analysis {
    bool is_candidate = false;  // a candidate was returned
};

}  // namespace orvanta
