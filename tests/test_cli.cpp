#include <gtest/gtest.h>

#include <sstream>

#include "app/base/text_util.hpp"
#include "app/model/result_json.hpp"
#include "cli/cli.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::TempDir;

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

CliRun run_cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = cli::run(args, out, err);
    return {status, out.str(), err.str()};
}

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

TEST(Cli, ValidateRulesPrintsMessagesAndExitsOne) {
    EXPECT_EQ(run_cli({"--validate-rules", "--rules", test::shipped_rules_dir().string()}).status, 0);

    TempDir dir;
    test::copy_rules(dir.path());
    dir.write("00_metadata.yaml", "{}\n");
    const auto r = run_cli({"--validate-rules", "--rules", dir.path().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[rule]  [metadata] schema_version が未設定です\n");
}

TEST(Cli, RuleLoadFailureExitsOneWithTheMessage) {
    TempDir dir;
    const auto r = run_cli({"--rules", dir.path().string(), "x.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ルールファイルが見つかりません: " + (dir / "00_metadata.yaml").string()), std::string::npos);
}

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
    for (const std::string label : {"生成日時：", "／ 生成 "}) {
        for (auto at = report.find(label); at != std::string::npos; at = report.find(label, at + 1)) {
            report.replace(at + label.size(), 19, "YYYY-MM-DD hh:mm:ss");
        }
    }
    return report;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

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

    // Several files: each report after the other, in the order given, with or without --each.
    for (const bool each : {false, true}) {
        std::vector<std::string> args{"--rules", rules};
        if (each) args.push_back("--each");
        args.insert(args.end(), {a.string(), b.string()});
        const auto two = run_cli(args);
        ASSERT_EQ(two.status, 0) << two.err;
        EXPECT_EQ(count_of(two.out, "Orvanta Zelkora 判定レポート"), 2u);
        const auto first = two.out.find("対象ファイル：" + a.string() + "\n");
        const auto second = two.out.find("対象ファイル：" + b.string() + "\n");
        EXPECT_LT(first, second);
        EXPECT_NE(second, std::string::npos);
    }
    const auto pages = run_cli({"--rules", rules, "--format", "html", a.string(), b.string()});
    ASSERT_EQ(pages.status, 0) << pages.err;
    EXPECT_EQ(count_of(pages.out, "<!doctype html>"), 2u);
}

TEST(Cli, ReportOutputGoesThroughTheSaveFunctions) {
    TempDir dir;
    const auto a = dir.write("a.txt", "業務委託契約書\n");
    const auto rules = test::shipped_rules_dir().string();

    // The single-document saves create missing directories and print the path written.
    for (const std::string format : {"text", "html"}) {
        const auto target = dir / ("new-" + format) / "report.out";
        const auto r = run_cli({"--rules", rules, "--format", format, "--output", target.string(), a.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, target.string() + "\n");
        const auto shown = run_cli({"--rules", rules, "--format", format, a.string()});
        EXPECT_EQ(without_time(test::read_file(target)), without_time(shown.out)) << format;
    }

    // A write that cannot succeed: exit 1, the message on standard error, nothing on standard output.
    const auto blocker = dir.write("blocker", "x");
    const auto bad = blocker / "report.txt";
    const auto failed = run_cli({"--rules", rules, "--output", bad.string(), a.string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "orvanta-cli: ファイルを書き込めませんでした: " + bad.string() +
                  ": 保存先のフォルダを作成できません（保存先のパスの途中にフォルダでないものがあります）\n");
    EXPECT_TRUE(failed.out.empty());
    EXPECT_EQ(test::read_file(blocker), "x");
}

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
