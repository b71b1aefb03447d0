#include <gtest/gtest.h>

#include <sstream>

#include "app/core/result_model.hpp"
#include "cli/cli.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using testing::TempDir;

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
                                     "--output", "o.json", "a.txt", "b.docx"});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.options.rules_dir, std::filesystem::path("r"));
    EXPECT_EQ(ok.options.delivery_mode, "電子契約のみ");
    EXPECT_EQ(ok.options.format, "json");
    EXPECT_TRUE(ok.options.each);
    EXPECT_EQ(ok.options.files, (std::vector<std::string>{"a.txt", "b.docx"}));

    const std::vector<std::vector<std::string>> bad{
        {},
        {"--format", "pdf", "a.txt"},
        {"--delivery-mode", "郵送", "a.txt"},
        {"--bogus", "a.txt"},
        {"--rules"},
        {"--validate-rules", "a.txt"},
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(cli::parse_args(args).ok) << ::testing::PrintToString(args);
        EXPECT_EQ(run_cli(args).status, 2) << ::testing::PrintToString(args);
    }
}

TEST(Cli, ValidateRulesPrintsMessagesAndExitsOne) {
    EXPECT_EQ(run_cli({"--validate-rules", "--rules", testing::shipped_rules_dir().string()}).status, 0);

    TempDir dir;
    testing::copy_rules(dir.path());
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
    const auto rules = testing::shipped_rules_dir().string();
    const auto md = dir.write("notes.md", "hello");
    std::filesystem::create_directories(dir / "folder.txt");
    struct Case {
        std::string file;
        std::string message;
    };
    const std::vector<Case> cases{
        {(dir / "missing.txt").string(), "ファイルが見つかりません: " + (dir / "missing.txt").string()},
        {md.string(), "対応していない拡張子です: .md"},
        {(dir / "folder.txt").string(), "ファイルを読み込めません: " + (dir / "folder.txt").string() + " (フォルダです)"},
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
    const auto rules = testing::shipped_rules_dir().string();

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
    EXPECT_EQ(Json::parse(testing::read_file(target))["file_type"], "txt");
}

TEST(Cli, EndToEndBinaryOnASample) {
    const std::string cmd = std::string(ORVANTA_CLI_PATH) + " --rules '" + testing::shipped_rules_dir().string() +
                            "' --format json '" + (testing::source_dir() / "samples").string() +
                            "/01_system_development_contract.txt' > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string usage = std::string(ORVANTA_CLI_PATH) + " > /dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(usage.c_str())), 2);
}

}  // namespace
}  // namespace orvanta
