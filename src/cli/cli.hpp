#pragma once

// orvanta-cli: argument parsing that returns instead of exiting, and the run itself.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace orvanta::cli {

enum class ExitCode : int { Ok = 0, Failure = 1, Usage = 2 };

struct Options {
    std::optional<std::filesystem::path> rules_dir;
    std::string delivery_mode = "未定";
    std::string format = "text";  // text | json | html
    std::optional<std::filesystem::path> output;
    bool each = false;
    bool validate_rules = false;
    bool in_process = false;  // read Word, workbook and PDF files without the reader process
    bool help = false;
    std::vector<std::string> files;
};

struct ParseOutcome {
    bool ok = false;  // false: a usage error, `error` says why
    Options options;
    std::string error;
};

ParseOutcome parse_args(const std::vector<std::string>& args);

std::string usage_text();

// Runs the command; `args` excludes the program name. Returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `run` for a program that ends right after it: the rule set it loaded is never freed, since
// taking its trees apart node by node cost a short run more than the exit that reclaims them.
int run_to_exit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orvanta::cli
