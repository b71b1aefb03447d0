#pragma once

// Article 13 (guarantee of a debt): what its classifier found.
// Only the part that the decision stages read is declared so far; the classifier adds the rest.

namespace orvanta {

struct Article13Analysis {
    bool is_candidate = false;  // a candidate was returned
};

}  // namespace orvanta
