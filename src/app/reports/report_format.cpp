/*
 * Implements the helpers both reports share: reading the local clock, formatting times, amounts,
 * scores and confidences, rendering rule values, and creating an output file's parent directories.
 */
#include "app/reports/report_format.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "app/base/errors.hpp"
#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

LocalTime local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills `tm` with the year counted from 1900 and the month counted from 0, which
    // is why one is added to each below.
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string format_report_time(const LocalTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

std::string format_amount(const std::optional<std::int64_t>& value) {
    return value ? format_yen(*value) + " 円" : "（不明・要確認）";
}

std::string format_score(double score) {
    return format_fixed(score, 3);
}

std::string format_confidence(double confidence) {
    return format_fixed(confidence, 2);
}

std::string render_key_value(const RuleValue& value) {
    return value.is_text() ? value.as_text() : value.to_repr();
}

void create_parent_directories(const std::filesystem::path& path) {
    const auto parent = path.parent_path();
    // A bare file name such as "report.txt" has an empty parent, so there is nothing to create.
    if (parent.empty()) return;
    std::error_code ec;
    // The error_code overload reports failure through `ec` rather than throwing, so the
    // ReportWriteError raised below can name the path and describe the OS error.
    std::filesystem::create_directories(parent, ec);
    if (ec) {
        throw ReportWriteError("ファイルを書き込めませんでした: " + path.string() +
                               ": 保存先のフォルダを作成できません（" + describe_io_error(ec.value()) + "）");
    }
}

}  // namespace orvanta
