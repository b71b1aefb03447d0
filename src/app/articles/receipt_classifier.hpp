#pragma once

// Receipts (article 17): what the receipt classifier found.
// Only the part that the decision stages read is declared so far; the classifier adds the rest.

namespace orvanta {

struct ReceiptAnalysis {
    bool detected = false;  // a candidate was returned
};

}  // namespace orvanta
