#pragma once

// Number, time and value formats shared by the text and HTML reports.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/rules/rule_value.hpp"

namespace orvanta {

// A wall-clock reading in local time, as a report prints it.
struct LocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Where a report takes its generation time from; tests inject a fixed one.
using ReportClock = std::function<LocalTime()>;

// The local clock.
LocalTime local_now();

// "2025-04-01 09:05:07".
std::string format_report_time(const LocalTime& t);

// Absent: "（不明・要確認）"; else "1,234,567 円".
std::string format_amount(const std::optional<std::int64_t>& value);

// Fixed point, three decimals ("0.750").
std::string format_score(double score);

// Fixed point, two decimals ("0.85").
std::string format_confidence(double confidence);

// The last component of a stored path ("/a/b/c.txt" -> "c.txt"); trailing separators are ignored.
std::string file_name_of(std::string_view path);

// A matched or conflicting key value: text verbatim, everything else in Python-literal form
// (True, None, ['a', 'b'], {'value': True}).
std::string render_key_value(const RuleValue& value);

// Creates the missing parent directories of `path`; a failure becomes a ReportWriteError.
void create_parent_directories(const std::filesystem::path& path);

}  // namespace orvanta
