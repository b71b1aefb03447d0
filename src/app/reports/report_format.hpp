#pragma once

// Number, time and value formats shared by the text and HTML reports.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/base/file_util.hpp"
#include "app/base/rule_value.hpp"
#include "app/base/vocabulary.hpp"
#include "app/model/result_model.hpp"

namespace orvanta {

// Display labels shared by both reports.
using ReportLabel = Label;

constexpr std::string_view risk_label(RiskLevel level) {
    switch (level) {
        case RiskLevel::HighRisk:
            return "HIGH_RISK：要印紙の可能性が高い";
        case RiskLevel::Caution:
            return "CAUTION：要確認";
        case RiskLevel::Safe:
            return "SAFE：不課税の可能性が高い";
        case RiskLevel::Unknown:
            break;
    }
    return "UNKNOWN：判定不能";
}

inline constexpr std::array<ReportLabel, 6> RELATION_TYPE_LABELS{{
    {"order_acceptance_pair", "発注書・注文請書ペア"},
    {"amendment_pair", "原契約・変更覚書ペア"},
    {"amendment_chain", "変更覚書チェーン"},
    {"master_individual_pair", "基本契約・個別契約ペア"},
    {"quotation_order_pair", "見積書・注文書ペア"},
    {"contract_attachment_pair", "契約書・別紙／仕様書ペア"},
}};

inline constexpr std::array<ReportLabel, 3> SEVERITY_LABELS{{
    {"must_check", "重要"},
    {"should_check", "要確認"},
    {"optional", "補足"},
}};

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

// A matched or conflicting key value: text verbatim, everything else in Python-literal form
// (True, None, ['a', 'b'], {'value': True}).
std::string render_key_value(const RuleValue& value);

// Creates the missing parent directories of `path`; a failure becomes a ReportWriteError.
void create_parent_directories(const std::filesystem::path& path);

}  // namespace orvanta
