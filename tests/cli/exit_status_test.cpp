// moque-cli's exit statuses, usage errors, --help, --version and --demo.
#include <gtest/gtest.h>

#include "app/settings.h"
#include "cli/cli_harness.h"
#include "moque_version.h"
#include "text/text_ops.h"

namespace moque::test {
namespace {

// Each run goes through the fixture's services, so that cases which need a real list, such as an
// album number out of range, can get that far.
class CliExitStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.Ready()); }
  CliFixture fixture_;
};

TEST_F(CliExitStatusTest, UsageErrorsAndEmptyListsWithTheServices) {
  // The folder is only named here. Several cases pass it along with one bad option, and the check
  // at the end of the test expects that none of them created it.
  const std::string dir = (fixture_.Folder() / "pictures").string();
  // status is 2 for a refused command line and 3 for a list that came back empty. message needs to
  // be only a part of standard error, so a case can pin the telling words and leave the rest free.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // part of standard error (UTF-8)
  } cases[] = {
      {{"albums", "--kind", "9", "--user", "demo"}, 2, "unknown kind \"9\""},
      {{"albums", "--kind", "Yupoo", "--user", "demo"}, 2, "unknown kind"},  // keys are exact
      {{"albums", "--kind", "yupoo"}, 2, "--user is required"},
      {{"albums", "--kind", "yupoo", "--user", "a/b"}, 2, "--user a/b is refused: give only the user name"},
      {{"albums", "--kind", "yupoo", "--user", ""}, 2, "--user is empty"},
      {{"albums", "--kind", "yupoo", "--user", "nobody"}, 3, GbkToUtf8("读取完成：无目录或读取错误...")},
      {{"photos", "--kind", "sohu", "--user", "nobody", "--albums", "all"}, 3, GbkToUtf8("无目录或读取错误")},
      {{"photos", "--kind", "yupoo", "--user", "demo"}, 2, "--albums is required"},
      {{"photos", "--kind", "yupoo", "--user", "demo", "--albums", "6"}, 2, "album 6 is out of range: the list has albums 1-5"},
      {{"photos", "--kind", "google", "--user", "demo", "--albums", "2-5"}, 2, "album 5 is out of range"},
      {{"photos", "--kind", "yupoo", "--user", "demo", "--albums", "0"}, 2, "bad album list"},
      {{"photos", "--kind", "yupoo", "--user", "demo", "--albums", "1,x"}, 2, "bad album list"},
      {{"photos", "--kind", "yupoo", "--user", "demo", "--albums", "4-2"}, 2, "bad album list"},
      {{"download", "--kind", "yupoo", "--user", "demo", "--albums", "1"}, 2, "--dir is required"},
      {{"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", ""}, 2, "--dir must name a folder"},
      {{"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", dir, "--tasks", "0"}, 2, "--tasks"},
      {{"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", dir, "--name-mode", "x"}, 2, "--name-mode"},
      {{"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", dir, "--on-duplicate", "x"}, 2,
       "--on-duplicate"},
      {{"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", dir, "--max-wait", "1.5"}, 2,
       "--max-wait needs whole seconds"},
      {{"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", dir, "--per-host", "0"}, 2,
       "--per-host needs a whole number"},
      {{"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", dir, "--sleep-request", "1,5"}, 2,
       "--sleep-request needs seconds"},
      {{"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", dir, "--limit-rate", "2MB"}, 2,
       "--limit-rate needs bytes a second"},
      {{"export", "--kind", "yupoo", "--user", "demo", "--albums", "1"}, 2, "--out is required"},
      {{"albums", "--kind", "yupoo", "--user", "demo", "--demo"}, 2, "--demo and --services"},
      {{"albums", "--kind", "yupoo", "--user", reinterpret_cast<const char*>(u8"😀")}, 2, "outside GBK"},
  };
  for (const Case& c : cases) {
    // Prints the whole argument list on a failure, since many cases differ in a single option.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    // Added to every case, so that the checks on standard output below can read it as JSON lines
    // whatever the command is.
    args.push_back("--json");
    CliResult result = fixture_.Run(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // --json: standard output carries JSON lines only (the owner line of an empty list).
    for (const auto& line : result.Json()) EXPECT_TRUE(line.is_object()) << result.out;
    // A usage error prints no list; a refused user is told as an error line as well.
    if (c.status == 2) {
      // Two kinds of message concern the user name itself: the one that starts with "--user is
      // empty" and those that contain "is refused". They put one JSON line of type "error" on
      // standard output; the other status 2 cases must leave it without any line.
      const bool refusedUser = c.message.rfind("--user is empty", 0) == 0 || c.message.find("is refused") != std::string::npos;
      EXPECT_EQ(result.Json().size(), refusedUser ? 1u : 0u) << result.out;
      for (const auto& line : result.Json()) EXPECT_EQ(line["type"], "error") << result.out;
    }
  }
  // Checked after all cases: options are refused before the download folder is made, so a mistyped
  // command leaves nothing behind on disk.
  EXPECT_FALSE(std::filesystem::exists(dir));
}

// These runs need no services, so the test uses CliProcess directly instead of the fixture with
// its emulator.
TEST(CliProgramTest, HelpVersionAndTheMissingCommand) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // part of standard output
  } cases[] = {
      {{"--version"}, 0, "moque-cli " MOQUE_VERSION "\n"},
      {{"--help"}, 0, "Examples:\n  moque-cli albums --kind yupoo --user alice"},
      {{"download", "--help"}, 0, "--on-duplicate"},
      {{"albums", "--help"}, 0, "user name, or the page address for web"},
      {{"send", "--help"}, 0, "MOQUE_ARIA2_SECRET"},
      {{"export", "--help"}, 0, "Example:"},
      {{}, 2, ""},
      {{"unknown"}, 2, ""},
  };
  const std::filesystem::path folder = MakeTempFolder("cli-program");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // MOQUE_CONFIG points into the temporary folder, which keeps the settings of whoever runs the
    // tests out of the result.
    CliProcess process(c.args, {{"MOQUE_CONFIG", (folder / "config.ini").string()}});
    CliResult result = process.Wait();
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    if (c.args == std::vector<std::string>{"--version"}) {
      EXPECT_EQ(result.out.rfind("moque-cli " MOQUE_VERSION "\nCopyright (C) ", 0), 0u) << result.out;
      EXPECT_NE(result.out.find("\nLicense MIT: "), std::string::npos) << result.out;
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(CliProgramTest, DemoServicesRunInProcess) {
  const std::filesystem::path folder = MakeTempFolder("cli-demo");
  // --demo takes the place of the fixture's services here; the two exclude each other, as the
  // usage error for "--demo and --services" shows.
  CliProcess process({"photos", "--kind", "baidu", "--user", "lisa", "--albums", "2", "--demo", "--json"},
                     {{"MOQUE_CONFIG", (folder / "config.ini").string()}});
  CliResult result = process.Wait();
  EXPECT_EQ(result.status, 0) << result.err;
  // photos prints one line for each picture and no summary, so the four lines are four pictures.
  EXPECT_EQ(result.Json().size(), 4u);  // the flowers album
  // The demo remembers its users in its own file, never in the real settings.
  EXPECT_FALSE(std::filesystem::exists(folder / "config.ini"));
  // The demo file lies beside the configured one: config.ini leads to config-demo.ini. A user
  // entry in it shows that the run did save its settings, so the missing config.ini above is not
  // just a run that wrote nothing.
  EXPECT_NE(ReadProfileString((folder / "config-demo.ini").string(), "pelk", "user"), "");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace moque::test
