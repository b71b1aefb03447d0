/*
 * Exercises the command-line front end: argument parsing and exit codes, rule validation, input
 * and output errors, and the text, HTML and JSON outputs for one file, for several files as one
 * set, and for an --each batch. Most tests call cli::run in this process through run_cli with
 * string streams; those that need a time limit, FIFO inputs, environment variables or the dynamic
 * loader start the built program through the shell instead. Each test keeps its files in its own
 * TempDir, and the generation time is masked before two reports are compared. The exit codes
 * checked are 0 for success, 1 for a rule or file failure, and 2 for usage errors and refused
 * output paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/base/text_util.hpp"
#include "app/model/result_json.hpp"
#include "cli/cli.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::TempDir;

// Exit status and the two captured streams of one in-process run.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Calls cli::run with string streams in place of standard output and error, so no process is
// started and each stream can be compared whole.
CliRun run_cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = cli::run(args, out, err);
    return {status, out.str(), err.str()};
}

// parse_args reports usage errors through ok and error, and run turns each of them into exit 2: no
// file, an unknown format or delivery mode, an unknown option, an option without its value, and
// --validate-rules combined with a file.
TEST(CliArgs, ParsesOptionsAndRejectsUsageErrors) {
    const auto ok = cli::parse_args({"--rules", "r", "--delivery-mode", "電子契約のみ", "--format=json", "--each",
                                     "--in-process", "--output", "o.json", "a.txt", "b.docx"});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.options.rules_dir, std::filesystem::path("r"));
    EXPECT_EQ(ok.options.delivery_mode, "電子契約のみ");
    EXPECT_EQ(ok.options.format, "json");
    EXPECT_TRUE(ok.options.each);
    EXPECT_TRUE(ok.options.in_process);
    EXPECT_EQ(ok.options.files, (std::vector<std::string>{"a.txt", "b.docx"}));

    const std::vector<std::vector<std::string>> bad{
        {},          {"--format", "pdf", "a.txt"},  {"--delivery-mode", "郵送", "a.txt"}, {"--bogus", "a.txt"},
        {"--rules"}, {"--validate-rules", "a.txt"},
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(cli::parse_args(args).ok) << ::testing::PrintToString(args);
        EXPECT_EQ(run_cli(args).status, 2) << ::testing::PrintToString(args);
    }
}

// The shipped rules validate with exit 0; an empty metadata map gives exit 1 with the problem
// printed on standard output, not standard error.
TEST(Cli, ValidateRulesPrintsMessagesAndExitsOne) {
    EXPECT_EQ(run_cli({"--validate-rules", "--rules", test::shipped_rules_dir().string()}).status, 0);

    TempDir dir;
    test::copy_rules(dir.path());
    dir.write("00_metadata.yaml", "{}\n");
    const auto r = run_cli({"--validate-rules", "--rules", dir.path().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[rule]  [metadata] schema_version が未設定です\n");
}

// An empty rule folder fails on the first rule file looked for, 00_metadata.yaml, with exit 1, and
// the message names that rule file, not the input that does not exist either.
TEST(Cli, RuleLoadFailureExitsOneWithTheMessage) {
    TempDir dir;
    const auto r = run_cli({"--rules", dir.path().string(), "x.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ルールファイルが見つかりません: " + (dir / "00_metadata.yaml").string()), std::string::npos);
}

// A missing file, an unsupported extension and a folder named like a text file each end with exit
// 1, the message on standard error and nothing on standard output.
TEST(Cli, BadInputFilesFailCleanly) {
    TempDir dir;
    const auto rules = test::shipped_rules_dir().string();
    const auto md = dir.write("notes.md", "hello");
    std::filesystem::create_directories(dir / "folder.txt");
    struct Case {
        std::string file;
        std::string message;
    };
    const std::vector<Case> cases{
        {(dir / "missing.txt").string(), "ファイルが見つかりません: " + (dir / "missing.txt").string()},
        {md.string(), "対応していない拡張子です: .md"},
        {(dir / "folder.txt").string(),
         "ファイルを読み込めません: " + (dir / "folder.txt").string() + " (フォルダです)"},
    };
    for (const auto& c : cases) {
        const auto r = run_cli({"--rules", rules, c.file});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// One file gives one JSON object; --each gives one object per line in command-line order, an empty
// file included; --output writes the object to the file and prints only the path.
TEST(Cli, JsonForOneFileAndJsonLinesForEach) {
    TempDir dir;
    const auto a = dir.write("a.txt", "業務委託契約書\n");
    const auto b = dir.write("b.txt", "");
    const auto rules = test::shipped_rules_dir().string();

    const auto one = run_cli({"--rules", rules, "--format", "json", a.string()});
    ASSERT_EQ(one.status, 0) << one.err;
    const Json j = Json::parse(one.out);
    EXPECT_EQ(j["file_path"], a.string());
    EXPECT_EQ(j["file_type"], "txt");

    const auto each = run_cli({"--rules", rules, "--format", "json", "--each", a.string(), b.string()});
    ASSERT_EQ(each.status, 0) << each.err;
    std::istringstream lines(each.out);
    std::string line;
    std::vector<std::string> files;
    while (std::getline(lines, line)) files.push_back(Json::parse(line)["file_path"]);
    EXPECT_EQ(files, (std::vector<std::string>{a.string(), b.string()}));

    const auto target = dir / "out.json";
    const auto written = run_cli({"--rules", rules, "--format", "json", "--output", target.string(), a.string()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, target.string() + "\n");
    EXPECT_EQ(Json::parse(test::read_file(target))["file_type"], "txt");
}

// The generation time is the one line that differs between two runs.
std::string without_time(std::string report) {
    // Each label is followed by a 19-character time stamp, the length of the placeholder, so the
    // replacement keeps the length and later positions stay valid; searching on from at + 1 finds
    // the next label.
    for (const std::string label : {"生成日時：", "／ 生成 "}) {
        for (auto at = report.find(label); at != std::string::npos; at = report.find(label, at + 1)) {
            report.replace(at + label.size(), 19, "YYYY-MM-DD hh:mm:ss");
        }
    }
    return report;
}

// Counts occurrences of part; the search resumes one byte after each hit, so overlapping
// occurrences count too.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Text is the default format: the report opens with a 64-character rule, the heading and the
// generation time, and matches --format text once the time is masked; HTML shows the path inside
// code tags.
TEST(Cli, TextAndHtmlReports) {
    TempDir dir;
    const auto a = dir.write("a.txt", "業務委託契約書\n");
    const auto b = dir.write("b.txt", "注文書\n");
    const auto rules = test::shipped_rules_dir().string();
    const std::string heavy(64, '=');

    const auto text = run_cli({"--rules", rules, a.string()});
    ASSERT_EQ(text.status, 0) << text.err;
    const auto lines = split_lines(text.out);
    ASSERT_GT(lines.size(), 6u);
    EXPECT_EQ(lines[0], heavy);
    EXPECT_EQ(lines[1], "Orvanta Zelkora 判定レポート");
    EXPECT_TRUE(lines[2].starts_with("生成日時：20")) << lines[2];
    EXPECT_EQ(lines[5], "対象ファイル：" + a.string());
    EXPECT_EQ(lines[6], "ファイル種別：txt");
    EXPECT_EQ(without_time(run_cli({"--rules", rules, "--format", "text", a.string()}).out), without_time(text.out));

    const auto html = run_cli({"--rules", rules, "--format", "html", a.string()});
    ASSERT_EQ(html.status, 0) << html.err;
    EXPECT_TRUE(html.out.starts_with("<!doctype html><html lang='ja'>"));
    EXPECT_TRUE(html.out.ends_with("</body></html>"));
    EXPECT_NE(html.out.find("<code>" + a.string() + "</code>"), std::string::npos);

    // With --each: each report after the other, in the order given.
    const auto two = run_cli({"--rules", rules, "--each", a.string(), b.string()});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(count_of(two.out, "Orvanta Zelkora 判定レポート"), 2u);
    const auto first = two.out.find("対象ファイル：" + a.string() + "\n");
    const auto second = two.out.find("対象ファイル：" + b.string() + "\n");
    EXPECT_LT(first, second);
    EXPECT_NE(second, std::string::npos);
    // In HTML each --each report is a whole page, so the doctype appears once per file.
    const auto pages = run_cli({"--rules", rules, "--format", "html", "--each", a.string(), b.string()});
    ASSERT_EQ(pages.status, 0) << pages.err;
    EXPECT_EQ(count_of(pages.out, "<!doctype html>"), 2u);
}

// Without --each, several files are one related set: one report, one page, one JSON object, and
// --output saves that.
TEST(Cli, SeveralFilesAreOneSet) {
    TempDir dir;
    // Both files carry the same order number line, and the JSON set reports them as one
    // order_acceptance_pair.
    const auto a = dir.write("a.txt", "注文書\n注文番号：PO-77\n");
    const auto b = dir.write("b.txt", "注文請書\n注文番号：PO-77\n");
    const auto rules = test::shipped_rules_dir().string();

    const auto text = run_cli({"--rules", rules, a.string(), b.string()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(count_of(text.out, "Orvanta Zelkora 複数文書解析レポート"), 1u);
    EXPECT_LT(text.out.find("# a.txt\n"), text.out.find("# b.txt\n"));

    const auto html = run_cli({"--rules", rules, "--format", "html", a.string(), b.string()});
    ASSERT_EQ(html.status, 0) << html.err;
    EXPECT_EQ(count_of(html.out, "<!doctype html>"), 1u);
    EXPECT_NE(html.out.find("複数文書解析レポート"), std::string::npos);

    // Given b first, documents keep the command-line order while the relation's left_file is still
    // a, the file holding 注文書.
    const auto json = run_cli({"--rules", rules, "--format", "json", b.string(), a.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json j = Json::parse(json.out);
    ASSERT_EQ(j["documents"].size(), 2u);
    EXPECT_EQ(j["documents"][0]["file_path"], b.string());
    ASSERT_EQ(j["relations"].size(), 1u);
    EXPECT_EQ(j["relations"][0]["relation_type"], "order_acceptance_pair");
    EXPECT_EQ(j["relations"][0]["left_file"], a.string());

    const auto target = dir / "set.txt";
    const auto saved = run_cli({"--rules", rules, "--output", target.string(), a.string(), b.string()});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, target.string() + "\n");
    EXPECT_EQ(count_of(test::read_file(target), "Orvanta Zelkora 複数文書解析レポート"), 1u);

    // One unreadable member fails the whole set: exit 1, nothing on standard output, and the
    // missing path named on standard error.
    const auto broken = run_cli({"--rules", rules, a.string(), (dir / "gone.txt").string()});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(broken.out.empty());
    EXPECT_NE(broken.err.find((dir / "gone.txt").string()), std::string::npos) << broken.err;
}

TEST(Cli, ReportOutputGoesThroughTheSaveFunctions) {
    TempDir dir;
    const auto a = dir.write("a.txt", "業務委託契約書\n");
    const auto rules = test::shipped_rules_dir().string();

    // The single-document saves create missing directories and print the path written.
    for (const std::string format : {"text", "html"}) {
        // Each format writes into a folder that does not exist yet, and the saved bytes equal the
        // printed report once the time is masked.
        const auto target = dir / ("new-" + format) / "report.out";
        const auto r = run_cli({"--rules", rules, "--format", format, "--output", target.string(), a.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, target.string() + "\n");
        const auto shown = run_cli({"--rules", rules, "--format", format, a.string()});
        EXPECT_EQ(without_time(test::read_file(target)), without_time(shown.out)) << format;
    }

    // A write that cannot succeed: exit 1, the message on standard error, nothing on standard output.
    const auto blocker = dir.write("blocker", "x");
    // blocker is a regular file, so no folder can be made under it; the run must exit 1 and leave
    // blocker's content as it was.
    const auto bad = blocker / "report.txt";
    const auto failed = run_cli({"--rules", rules, "--output", bad.string(), a.string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "orvanta-cli: ファイルを書き込めませんでした: " + bad.string() +
                  ": 保存先のフォルダを作成できません（保存先のパスの途中にフォルダでないものがあります）\n");
    EXPECT_TRUE(failed.out.empty());
    EXPECT_EQ(test::read_file(blocker), "x");
}

// Drops the empty last element left after the final line feed, so the count is one per record.
std::vector<std::string> json_lines(const std::string& out) {
    std::vector<std::string> lines = split_lines(out);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The report must never take the place of a document: refused with exit 2 before the rules or
// any input are read (the rule directory given here does not exist), and nothing is written.
TEST(Cli, OutputThatWouldReplaceAnInputOrNoFileIsRefused) {
    TempDir dir;
    const auto a = dir.write("a.txt", "業務委託契約書\n");
    const auto b = dir.write("sub/b.docx", "not a zip");
    std::filesystem::create_symlink(a, dir / "link.txt");
    std::filesystem::create_hard_link(a, dir / "hard.txt");
    std::filesystem::create_directories(dir / "folder.txt");
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    const auto relative_a = std::filesystem::relative(a);
    ASSERT_TRUE(relative_a.is_relative());
    const auto missing_rules = (dir / "no-rules").string();
    struct Case {
        std::filesystem::path output;
        std::vector<std::string> files;
        std::string why;
    };
    const std::string same_as_a = "入力ファイルと同じファイルです（" + a.string() + "）";
    // The same file is reached through a symbolic link, a path through .., a relative path and a
    // hard link; the message names the input as written on the command line, and --each runs and
    // JSON sets are checked alike; folders, FIFOs and devices such as /dev/null are refused as
    // targets too.
    const std::vector<Case> cases{
        {a, {a.string()}, same_as_a},
        {dir / "link.txt", {a.string()}, same_as_a},
        {dir / "sub/../a.txt", {a.string()}, same_as_a},
        {relative_a, {a.string()}, same_as_a},
        {dir / "hard.txt", {a.string()}, same_as_a},
        {a,
         {"--each", b.string(), relative_a.string()},
         "入力ファイルと同じファイルです（" + relative_a.string() + "）"},
        {dir / "sub/b.docx",
         {"--format", "json", a.string(), b.string()},
         "入力ファイルと同じファイルです（" + b.string() + "）"},
        {dir / "folder.txt", {a.string()}, "同じ名前のフォルダがあります"},
        {dir / "fifo.txt", {a.string()}, "通常のファイルではありません"},
        {"/dev/null", {a.string()}, "通常のファイルではありません"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--rules", missing_rules, "--output", c.output.string()};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const auto r = run_cli(args);
        EXPECT_EQ(r.status, 2) << c.output;
        EXPECT_EQ(r.err, "orvanta-cli: ファイルを書き込めませんでした: " + c.output.string() + ": " + c.why + "\n");
        EXPECT_TRUE(r.out.empty()) << c.output;
    }
    // The inputs keep their content and the link, the FIFO and /dev/null keep their kind.
    EXPECT_EQ(test::read_file(a), "業務委託契約書\n");
    EXPECT_EQ(test::read_file(b), "not a zip");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.txt"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// A FIFO would block a reader for good and a folder is no document: each is reported in its
// place and the batch goes on. Run as a process under a time limit, so a hang fails the test.
TEST(Cli, FifoOrFolderAsInputIsReportedNotWaitedOn) {
    TempDir dir;
    const auto good = dir.write("good.txt", "業務委託契約書\n");
    struct Case {
        std::string name;
        bool fifo;
        std::string error;
    };
    // A FIFO named .txt gets the general read message, while the package formats fail inside their
    // readers under that reader's prefix.
    const std::vector<Case> cases{
        {"f.txt", true, "ファイルを読み込めません: " + (dir / "f.txt").string() + " (通常のファイルではありません)"},
        {"f.docx", true, "docx の読み込みに失敗しました: 通常のファイルではありません"},
        {"f.pdf", true, "PDF の読み込みに失敗しました: 通常のファイルではありません"},
        {"f.xlsx", true, "Excel の読み込みに失敗しました: 通常のファイルではありません"},
        {"d.docx", false, "docx の読み込みに失敗しました: フォルダです"},
        {"d.pdf", false, "PDF の読み込みに失敗しました: フォルダです"},
        {"d.xlsm", false, "Excel の読み込みに失敗しました: フォルダです"},
    };
    // The program runs through the shell under timeout 20, so a reader blocked on a FIFO ends in
    // exit 124 instead of hanging the suite; every path is single-quoted for the shell.
    std::string command = "timeout 20 '" + std::string(ORVANTA_CLI_PATH) + "' --rules '" +
                          test::shipped_rules_dir().string() + "' --format json --each";
    for (const auto& c : cases) {
        const auto path = dir / c.name;
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            std::filesystem::create_directories(path);
        }
        command += " '" + path.string() + "'";
    }
    // Standard output and error go to files in the temp folder, so the JSON lines can be parsed
    // afterwards and the errors shown on failure.
    command += " '" + good.string() + "' > '" + (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, so WIFEXITED and WEXITSTATUS extract the exit code; 1
    // means the batch finished with failures recorded.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 1) << test::read_file(dir / "err");  // 124: the time limit ran out

    const auto lines = json_lines(test::read_file(dir / "out"));
    // One line per input in the order given: each failure is an object of only file_path and
    // error, and the good file still gets its result last.
    ASSERT_EQ(lines.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Json j = Json::parse(lines[i]);
        EXPECT_EQ(j, (Json{{"file_path", (dir / cases[i].name).string()}, {"error", cases[i].error}})) << lines[i];
    }
    EXPECT_EQ(Json::parse(lines.back())["file_path"], good.string());
}

// The program loads libzip, pugixml and poppler only for a read in its own process, from the
// package module beside it; the results are those of the reader process, failures included (the
// module's reader raises them under another copy of the C++ runtime), and a missing module is the
// file's error, not a crash.
TEST(Cli, PackagesReadInProcessThroughTheModuleOnly) {
    TempDir dir;
    const std::string cli = ORVANTA_CLI_PATH;
    // Runs the program with --each and JSON on a PDF, a spreadsheet and a truncated docx, standard
    // error merged into the output file, and returns the exit code, or -1 if the program did not
    // exit normally, with the combined output.
    const auto run = [&](const std::string& environment, const std::string& options) {
        const std::string command =
            environment + " '" + cli + "' --rules '" + test::shipped_rules_dir().string() + "' --format json --each " +
            options + " '" + (test::source_dir() / "samples/contract.pdf").string() + "' '" +
            (test::source_dir() / "samples/order_form.xlsx").string() + "' '" +
            test::fixture("truncated.docx").string() + "' > '" + (dir / "out").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::read_file(dir / "out"));
    };
    // With LD_TRACE_LOADED_OBJECTS set, the glibc dynamic loader lists the shared libraries the
    // program links and exits without running it, so none of the three reader libraries may appear
    // in that list.
    const auto loaded = run("LD_TRACE_LOADED_OBJECTS=1", "");
    ASSERT_EQ(loaded.first, 0) << loaded.second;
    for (const std::string library : {"libzip", "libpoppler", "libpugixml"}) {
        EXPECT_EQ(loaded.second.find(library), std::string::npos) << library << " in\n" << loaded.second;
    }

    // The default run reads the packages in a child process and exits 1 on the truncated docx;
    // with --in-process the combined output must match it byte for byte, error texts included.
    const auto child = run("", "");
    ASSERT_EQ(child.first, 1) << child.second;
    ASSERT_NE(child.second.find("docx の読み込みに失敗しました"), std::string::npos) << child.second;
    const auto here = run("", "--in-process");
    ASSERT_EQ(here.first, 1) << here.second;
    EXPECT_EQ(here.second, child.second);

    // ORVANTA_PACKAGE_READERS_PATH points at a module file that does not exist; the PDF records
    // that as its error, naming the path, and the run ends with exit 1.
    const auto missing = run("ORVANTA_PACKAGE_READERS_PATH='" + (dir / "gone.so").string() + "'", "--in-process");
    EXPECT_EQ(missing.first, 1);
    EXPECT_NE(missing.second.find("PDF の読み込みに失敗しました: 読み込み用のモジュールが見つかりません（" +
                                  (dir / "gone.so").string() + "）"),
              std::string::npos)
        << missing.second;
}

// One broken file among three: the two others are determined, the broken one leaves its error in
// place (the file named), the errors go to standard error too, and the run ends with exit 1.
TEST(Cli, EachKeepsGoingPastABrokenFile) {
    TempDir dir;
    const auto a = dir.write("a.txt", "業務委託契約書\n");
    // The file begins with the zip local-header signature PK\x03\x04 and then stops, so it fails
    // as a docx.
    const auto broken = dir.write("broken.docx", "PK\x03\x04 truncated");
    const auto c = dir.write("c.txt", "注文書\n");
    const auto rules = test::shipped_rules_dir().string();
    const std::string error = "docx の読み込みに失敗しました: Not a zip archive";
    const std::string stderr_line = "orvanta-cli: " + broken.string() + ": " + error + "\n";
    const std::vector<std::string> files{a.string(), broken.string(), c.string()};
    // Builds the --each arguments for a format, adding --output when a target is given, with the
    // three files in fixed order.
    auto args_for = [&](const std::string& format, std::optional<std::filesystem::path> output = std::nullopt) {
        std::vector<std::string> args{"--rules", rules, "--format", format, "--each"};
        if (output) args.insert(args.end(), {"--output", output->string()});
        args.insert(args.end(), files.begin(), files.end());
        return args;
    };

    const auto json = run_cli(args_for("json"));
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, stderr_line);
    const auto lines = json_lines(json.out);
    ASSERT_EQ(lines.size(), 3u) << json.out;
    EXPECT_EQ(Json::parse(lines[0])["file_path"], a.string());
    // The failed record is exactly the object of file_path and error, and the same error appears
    // once on standard error.
    EXPECT_EQ(lines[1], (Json{{"file_path", broken.string()}, {"error", error}}.dump()));
    EXPECT_EQ(Json::parse(lines[2])["file_path"], c.string());

    // In text, a failure becomes its own block between two 64-character rules, set apart by blank
    // lines, in the place of the file it stands for.
    const std::string failure_block = std::string(64, '=') + "\n対象ファイル：" + broken.string() +
                                      "\n判定できませんでした：" + error + "\n" + std::string(64, '=') + "\n";
    const auto text = run_cli(args_for("text"));
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err, stderr_line);
    EXPECT_EQ(count_of(text.out, "Orvanta Zelkora 判定レポート"), 2u);
    const auto first = text.out.find("対象ファイル：" + a.string() + "\n");
    const auto failed = text.out.find("\n\n" + failure_block + "\n");
    const auto third = text.out.find("対象ファイル：" + c.string() + "\n");
    EXPECT_LT(first, failed);
    EXPECT_LT(failed, third);
    EXPECT_NE(third, std::string::npos);

    const auto html = run_cli(args_for("html"));
    EXPECT_EQ(html.status, 1);
    // In HTML a failure still gets a full page, so three files give three doctypes.
    EXPECT_EQ(count_of(html.out, "<!doctype html>"), 3u);
    EXPECT_NE(html.out.find("<h1>判定できませんでした</h1><div class='kv'><div class='k'>対象ファイル</div><div "
                            "class='v'><code>" +
                            broken.string() + "</code></div><div class='k'>エラー</div><div class='v'>" + error),
              std::string::npos);

    // Written to a file, the batch is the same bytes, and only the finished file is left.
    for (const auto& [format, shown] : {std::pair{"json", json.out}, std::pair{"text", text.out}}) {
        const auto target = dir / "out" / (std::string("batch.") + format);
        std::filesystem::create_directories(target.parent_path());
        // A batch with a failure still writes the whole file, prints only the path and exits 1.
        const auto saved = run_cli(args_for(format, target));
        EXPECT_EQ(saved.status, 1);
        EXPECT_EQ(saved.out, target.string() + "\n");
        EXPECT_EQ(saved.err, stderr_line);
        EXPECT_EQ(without_time(test::read_file(target)), without_time(shown)) << format;
        std::filesystem::remove(target);
        EXPECT_TRUE(std::filesystem::is_empty(target.parent_path())) << format;
    }
}

// A line feed in a file name would forge a report line and an escape sequence would reach the
// terminal: the text report, the messages and the path printed show them as control pictures.
TEST(Cli, ControlCharactersInFileNamesAndTextAreShownNotObeyed) {
    TempDir dir;
    // The name holds a line feed, a fake time label and an ESC sequence; the shown form replaces
    // each control byte with its Unicode control picture, ␊ for line feed and ␛ for ESC.
    const std::string name = "a\n生成日時：偽\x1b[2J.txt";
    const std::string shown_name = "a␊生成日時：偽␛[2J.txt";
    const auto file = dir.write(name, "業務委託契約書\x1b]0;x\x07\n");
    const auto rules = test::shipped_rules_dir().string();
    // True when no byte below 0x20 other than the line feed is left in s.
    auto no_controls = [](const std::string& s) {
        return std::none_of(s.begin(), s.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; });
    };

    const auto text = run_cli({"--rules", rules, file.string()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(no_controls(text.out));
    const auto lines = split_lines(text.out);
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[5], "対象ファイル：" + (dir / shown_name).string());
    EXPECT_EQ(lines[6], "ファイル種別：txt");
    EXPECT_EQ(lines[7], "検出タイトル：業務委託契約書␛]0;x␇");
    EXPECT_EQ(count_of(text.out, "生成日時："), 2u);  // the report's own and the shown file name

    // The missing name holds a carriage return and ESC; the message shows them as ␍ and ␛, and the
    // batch goes on to the next file.
    const auto missing = run_cli({"--rules", rules, "--each", (dir / "gone\r\x1b[1A.pdf").string(), file.string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "orvanta-cli: ファイルが見つかりません: " + (dir / "gone␍␛[1A.pdf").string() + "\n");
    EXPECT_TRUE(no_controls(missing.out));

    // Control bytes in the --output path are shown the same way in the printed path, and the saved
    // report has none.
    const auto target = dir / "out\x1b[0m.txt";
    const auto saved = run_cli({"--rules", rules, "--output", target.string(), file.string()});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, (dir / "out␛[0m.txt").string() + "\n");
    EXPECT_TRUE(no_controls(test::read_file(target)));

    // JSON escapes by itself: one line per file, the name intact.
    const auto json = run_cli({"--rules", rules, "--format", "json", "--each", file.string(), file.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto records = json_lines(json.out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Json::parse(records[0])["file_path"], file.string());
}

// A full run of the built program on a shipped sample exits 0, and a run with no arguments exits 2
// for the usage error.
TEST(Cli, EndToEndBinaryOnASample) {
    const std::string cmd = std::string(ORVANTA_CLI_PATH) + " --rules '" + test::shipped_rules_dir().string() +
                            "' --format json '" + (test::source_dir() / "samples").string() +
                            "/01_system_development_contract.txt' > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string usage = std::string(ORVANTA_CLI_PATH) + " > /dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(usage.c_str())), 2);
}

}  // namespace
}  // namespace orvanta
