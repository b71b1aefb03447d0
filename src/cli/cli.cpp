#include "cli/cli.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"
#include "app/model/result_json.hpp"
#include "app/pipeline/engine.hpp"
#include "app/reports/html_report.hpp"
#include "app/reports/text_report.hpp"
#include "app/rules/rule_loader.hpp"
#include "app/rules/rule_schema_validator.hpp"

namespace orvanta::cli {

namespace {

bool is_delivery_mode(const std::string& mode) {
    return std::find(DELIVERY_MODES.begin(), DELIVERY_MODES.end(), mode) != DELIVERY_MODES.end();
}

std::string dump_json(const Json& j, bool pretty) {
    return j.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

// One document's output in the chosen format.
std::string render_single(const DeterminationResult& r, const std::string& format) {
    if (format == "json") return dump_json(to_json(r), true) + "\n";
    if (format == "html") return build_html_report(r);
    return build_text_report(r);
}

// Several documents: JSON Lines, or each document's report one after another.
std::string render_each(const std::vector<DeterminationResult>& results, const std::string& format) {
    std::string out;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (format == "json") {
            out += dump_json(to_json(results[i]), false) + "\n";
        } else {
            if (i) out += "\n";
            out += render_single(results[i], format);
        }
    }
    return out;
}

}  // namespace

std::string usage_text() {
    return "usage: orvanta-cli [--rules DIR] [--delivery-mode MODE] [--format text|json|html] [--output PATH] "
           "[--each] [--in-process] FILE...\n"
           "       orvanta-cli --validate-rules [--rules DIR]\n"
           "\n"
           "  --rules DIR           rule directory (default: ORVANTA_RULES_DIR, rules/ beside the program,\n"
           "                        or the source tree's rules/)\n"
           "  --delivery-mode MODE  紙で締結・交付 | 電子契約のみ | メール送付のみ | 未定 (default 未定)\n"
           "  --format FORMAT       text (default), json, html\n"
           "  --output PATH         write to PATH instead of standard output\n"
           "  --each                determine every file on its own (JSON Lines with --format json)\n"
           "  --in-process          read .docx, .xlsx/.xlsm and .pdf files in this process instead of the\n"
           "                        limited reader process (for measuring and debugging)\n"
           "  --validate-rules      check the rule directory and print its messages\n";
}

namespace {

using TakeValue = std::function<std::optional<std::string>()>;

// Applies one option to `o`; returns the usage error, if any. `value` takes the option's value.
std::optional<std::string> apply_option(const std::string& name, const std::string& arg, const TakeValue& value,
                                        Options& o) {
    if (name == "--help" || name == "-h") {
        o.help = true;
    } else if (name == "--each") {
        o.each = true;
    } else if (name == "--validate-rules") {
        o.validate_rules = true;
    } else if (name == "--in-process") {
        o.in_process = true;
    } else if (name == "--rules") {
        auto v = value();
        if (!v || v->empty()) return "--rules needs a directory";
        o.rules_dir = *v;
    } else if (name == "--delivery-mode") {
        auto v = value();
        if (!v) return "--delivery-mode needs a value";
        if (!is_delivery_mode(*v)) return "unknown delivery mode: " + *v;
        o.delivery_mode = *v;
    } else if (name == "--format") {
        auto v = value();
        if (!v) return "--format needs a value";
        if (*v != "text" && *v != "json" && *v != "html") return "unknown format: " + *v;
        o.format = *v;
    } else if (name == "--output") {
        auto v = value();
        if (!v || v->empty()) return "--output needs a path";
        o.output = *v;
    } else {
        return "unknown option: " + arg;
    }
    return std::nullopt;
}

}  // namespace

ParseOutcome parse_args(const std::vector<std::string>& args) {
    ParseOutcome outcome;
    Options& o = outcome.options;
    auto fail = [&](std::string why) {
        outcome.ok = false;
        outcome.error = std::move(why);
        return outcome;
    };
    bool only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (only_files || a.empty() || a[0] != '-' || a == "-") {
            o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            only_files = true;
            continue;
        }
        std::string name = a;
        std::optional<std::string> inline_value;
        if (const auto eq = a.find('='); eq != std::string::npos && a.starts_with("--")) {
            name = a.substr(0, eq);
            inline_value = a.substr(eq + 1);
        }
        const TakeValue value = [&]() -> std::optional<std::string> {
            if (inline_value) return inline_value;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        if (auto error = apply_option(name, a, value, o)) return fail(std::move(*error));
    }
    if (o.help) {
        outcome.ok = true;
        return outcome;
    }
    if (o.validate_rules && !o.files.empty()) return fail("--validate-rules takes no files");
    if (!o.validate_rules && o.files.empty()) return fail("no input file");
    outcome.ok = true;
    return outcome;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParseOutcome parsed = parse_args(args);
    if (!parsed.ok) {
        err << "orvanta-cli: " << parsed.error << "\n" << usage_text();
        return static_cast<int>(ExitCode::Usage);
    }
    const Options& o = parsed.options;
    if (o.help) {
        out << usage_text();
        return static_cast<int>(ExitCode::Ok);
    }
    try {
        const RuleSet rules = load_rules(o.rules_dir);
        if (o.validate_rules) {
            const auto messages = validate(rules);
            for (const auto& m : messages) out << "[rule]  " << m << "\n";
            return static_cast<int>(messages.empty() ? ExitCode::Ok : ExitCode::Failure);
        }
        std::vector<DeterminationResult> results;
        results.reserve(o.files.size());
        ReadOptions read_options;
        read_options.in_process = o.in_process;
        for (const auto& f : o.files) results.push_back(run_determination(f, rules, o.delivery_mode, read_options));

        const bool single = results.size() == 1 && !o.each;
        if (o.output && single && o.format != "json") {
            const auto written = o.format == "html" ? save_html_report(results.front(), *o.output)
                                                    : save_text_report(results.front(), *o.output);
            out << written.string() << "\n";
            return static_cast<int>(ExitCode::Ok);
        }
        const std::string rendered = single ? render_single(results.front(), o.format) : render_each(results, o.format);
        if (o.output) {
            write_file_atomic(*o.output, rendered);
            out << o.output->string() << "\n";
        } else {
            out << rendered;
        }
        return static_cast<int>(ExitCode::Ok);
    } catch (const std::exception& e) {
        err << "orvanta-cli: " << e.what() << "\n";
        return static_cast<int>(ExitCode::Failure);
    }
}

}  // namespace orvanta::cli
