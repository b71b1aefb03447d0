#include "app/analysis/cross_doc_keys.hpp"

#include <algorithm>

#include "app/analysis/normalizer.hpp"
#include "app/base/regex.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

std::string extract_subject_year(std::string_view subject) {
    static const Regex re("20\\d\\d|令和\\s*\\d{1,2}\\s*年?度?|平成\\s*\\d{1,2}\\s*年?度?|R\\s*\\d{1,2}");
    const auto m = re.search(subject);
    return m ? nfkc(m->str()) : std::string();
}

SubjectComparison compare_subjects(std::string_view left, std::string_view right) {
    if (left.empty() || right.empty()) return {};
    const double similarity =
        gestalt_ratio(unicode_lower(remove_white_space(left)), unicode_lower(remove_white_space(right)));
    const std::string left_year = extract_subject_year(left);
    const std::string right_year = extract_subject_year(right);
    const bool year_differs = !left_year.empty() && !right_year.empty() && left_year != right_year;
    if (year_differs && similarity >= 0.7) return {std::min(similarity, 0.8), true};
    return {similarity, year_differs};
}

}  // namespace orvanta
