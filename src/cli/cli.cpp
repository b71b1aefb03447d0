#include "cli/cli.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string_view>

#include "app/base/errors.hpp"
#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"
#include "app/model/result_json.hpp"
#include "app/multi/multi_document_engine.hpp"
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

// A text or HTML report of one document or of a related set.
std::string render(const DeterminationResult& r, const std::string& format) {
    return format == "html" ? build_html_report(r) : build_text_report(r);
}

std::string render(const MultiDeterminationResult& r, const std::string& format) {
    return format == "html" ? build_multi_html_report(r) : build_multi_text_report(r);
}

constexpr int JSON_INDENT = 2;
constexpr int JSON_LINE = -1;  // one compact line, for JSON Lines

// One document's output in the chosen format. JSON is written as it is made: a long text's
// amounts never become one big tree and string.
template <typename Result>
void write_rendered(std::ostream& out, const Result& r, const std::string& format) {
    if (format == "json") {
        write_json(out, r, JSON_INDENT);
        out << '\n';
    } else {
        out << render(r, format);
    }
}

std::filesystem::path save_report(const DeterminationResult& r, const std::string& format,
                                  const std::filesystem::path& path) {
    return format == "html" ? save_html_report(r, path) : save_text_report(r, path);
}

std::filesystem::path save_report(const MultiDeterminationResult& r, const std::string& format,
                                  const std::filesystem::path& path) {
    return format == "html" ? save_multi_html_report(r, path) : save_multi_text_report(r, path);
}

// What a failed file leaves in place of its report, so that a batch loses no file.
std::string render_failure(const std::string& file, const std::string& message, const std::string& format) {
    if (format == "json") return dump_json(Json{{"file_path", file}, {"error", message}}, false) + "\n";
    if (format == "html") return build_html_failure_report(file, message);
    return build_text_failure_report(file, message);
}

// A line for standard error or a terminal: nothing in it is obeyed as a control character.
std::string shown(std::string_view message) {
    return "orvanta-cli: " + escape_controls(message) + "\n";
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
           "  --output PATH         write to PATH instead of standard output (never onto an input file)\n"
           "  --each                determine every file on its own (JSON Lines with --format json);\n"
           "                        without it, two or more files are determined as one related set\n"
           "                        a file that fails leaves its error in place and the exit status is 1\n"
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

namespace {

ReadOptions read_options(const Options& o) {
    ReadOptions options;
    options.in_process = o.in_process;
    return options;
}

// An output stream into an AtomicFileWriter. A failed write is kept and rethrown by finish(), so
// that the writer's own message reaches the user.
class AtomicFileStream {
public:
    explicit AtomicFileStream(const std::filesystem::path& target) : file_(target), buf_(file_), stream_(&buf_) {}

    std::ostream& stream() { return stream_; }

    // Writes what is buffered and renames the file into place; throws the first write error.
    void finish() {
        stream_.flush();
        if (buf_.error) std::rethrow_exception(buf_.error);
        file_.commit();
    }

private:
    struct Buffer : std::streambuf {
        explicit Buffer(AtomicFileWriter& file) : file(file) { setp(bytes.data(), bytes.data() + bytes.size()); }

        int_type overflow(int_type c) override {
            if (sync() != 0) return traits_type::eof();
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                *pptr() = traits_type::to_char_type(c);
                pbump(1);
            }
            return traits_type::not_eof(c);
        }
        int sync() override {
            if (error) return -1;
            try {
                file.write(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
            } catch (...) {
                error = std::current_exception();
                return -1;
            }
            setp(bytes.data(), bytes.data() + bytes.size());
            return 0;
        }

        AtomicFileWriter& file;
        std::array<char, std::size_t{1} << 16> bytes{};
        std::exception_ptr error;
    };

    AtomicFileWriter file_;
    Buffer buf_;
    std::ostream stream_;
};

// Writes the saved report when --output names a file (a report in text or HTML, the JSON object
// atomically), else prints the rendering.
template <typename Result>
int emit(const Result& result, const Options& o, std::ostream& out) {
    if (o.output && o.format != "json") {
        out << escape_controls(save_report(result, o.format, *o.output).string()) << "\n";
    } else if (o.output) {
        AtomicFileStream file(*o.output);
        write_rendered(file.stream(), result, o.format);
        file.finish();
        out << escape_controls(o.output->string()) << "\n";
    } else {
        write_rendered(out, result, o.format);
    }
    return static_cast<int>(ExitCode::Ok);
}

// Every file on its own, in the order given; a file that fails leaves its error in place and the
// run goes on. Each document's part is written as soon as it is ready, and only the part of the
// document at hand is held: to standard output, flushed, or to the temporary file that becomes
// --output's file when the run ends.
int run_each(const Options& o, const RuleSet& rules, std::ostream& out, std::ostream& err) {
    std::optional<AtomicFileStream> file;
    if (o.output) file.emplace(*o.output);
    std::ostream& to = file ? file->stream() : out;
    bool any_failed = false;
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        const std::string& file_name = o.files[i];
        if (i > 0 && o.format != "json") to << '\n';
        try {
            const DeterminationResult result = run_determination(file_name, rules, o.delivery_mode, read_options(o));
            if (o.format == "json") {
                write_json(to, result, JSON_LINE);
                to << '\n';
            } else {
                to << render(result, o.format);
            }
        } catch (const std::exception& e) {
            any_failed = true;
            to << render_failure(file_name, e.what(), o.format);
            err << shown(naming_file(file_name, e.what()));
        }
        to.flush();
    }
    if (file) {
        file->finish();
        out << escape_controls(o.output->string()) << "\n";
    }
    return static_cast<int>(any_failed ? ExitCode::Failure : ExitCode::Ok);
}

}  // namespace

namespace {

// `kept` receives the loaded rule set and keeps it for as long as the caller wants.
int run_keeping(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::optional<RuleSet>& kept) {
    const ParseOutcome parsed = parse_args(args);
    if (!parsed.ok) {
        err << shown(parsed.error) << usage_text();
        return static_cast<int>(ExitCode::Usage);
    }
    const Options& o = parsed.options;
    if (o.help) {
        out << usage_text();
        return static_cast<int>(ExitCode::Ok);
    }
    if (o.output && !o.validate_rules) {
        // Before anything is read: the report must not take the place of a document or of a
        // FIFO, a device or a folder.
        const std::vector<std::filesystem::path> inputs(o.files.begin(), o.files.end());
        try {
            check_save_target(*o.output, inputs);
        } catch (const ReportWriteError& e) {
            err << shown(e.what());
            return static_cast<int>(ExitCode::Usage);
        }
    }
    try {
        const RuleSet& rules = kept.emplace(load_rules(o.rules_dir));
        if (o.validate_rules) {
            const auto messages = validate(rules);
            for (const auto& m : messages) out << "[rule]  " << escape_controls(m) << "\n";
            return static_cast<int>(messages.empty() ? ExitCode::Ok : ExitCode::Failure);
        }
        if (o.each) return run_each(o, rules, out, err);
        if (o.files.size() == 1) {
            return emit(run_determination(o.files.front(), rules, o.delivery_mode, read_options(o)), o, out);
        }
        const std::vector<std::filesystem::path> paths(o.files.begin(), o.files.end());
        MultiRunOptions options;
        options.read_options = read_options(o);
        return emit(run_multi_determination(paths, rules, o.delivery_mode, options), o, out);
    } catch (const std::exception& e) {
        err << shown(e.what());
        return static_cast<int>(ExitCode::Failure);
    }
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<RuleSet> rules;
    return run_keeping(args, out, err, rules);
}

int run_to_exit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Reachable from here until the end, so a leak checker does not count it.
    static auto* const kept = new std::optional<RuleSet>();
    return run_keeping(args, out, err, *kept);
}

}  // namespace orvanta::cli
