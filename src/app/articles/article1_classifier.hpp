#pragma once

// Article 1 (transfer, land lease, loan, transport): what its classifier found.
// Only the part that the decision stages read is declared so far; the classifier adds the rest.

namespace orvanta {

struct Article1Analysis {
    bool is_candidate = false;          // a candidate was returned
    bool real_estate_transfer = false;  // a transfer with real-estate wording
};

}  // namespace orvanta
