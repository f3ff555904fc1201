// The one merge of a run's choices: for every choice the table names with a settings key and
// a flag, the flag wins; values that cannot be used are said, never taken.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/run_choices.h"
#include "support/temp_folder.h"

namespace moque::test {
namespace {

class RunChoicesTest : public ::testing::Test {
 protected:
  std::string Settings(const std::string& lines) {
    const std::string path = (temp.Path() / "config.ini").string();
    std::ofstream(path, std::ios::binary) << "[pelk]\r\n" << lines;
    return path;
  }
  TempFolder temp;
};

TEST_F(RunChoicesTest, EveryFlagWinsOverItsSettingsKey) {
  // A usable value for the key and another for the flag. A choice added to the table with a
  // key and a flag needs its pair here.
  const std::map<std::string, std::pair<std::string, std::string>> samples = {
      {"--per-host", {"7", "3"}},
      {"--max-wait", {"50", "0"}},
      {"--sleep-request", {"2", "0.25"}},
      {"--limit-rate", {"1M", "20K"}},
      {"--rate-per-host", {"4", "0.5"}},
      {"--no-archive", {"0", "1"}},
      {"--cookies", {"/a/cookies.txt", "/b/cookies.txt"}},
      {"--cookies-from-browser", {"firefox", "chromium"}},
      {"--proxy", {"socks5h://127.0.0.1:9", "http://127.0.0.1:9"}},
      {"--send-cookies", {"0", "1"}},
      {"--rpc", {"http://127.0.0.1:2/jsonrpc", "http://127.0.0.1:1/jsonrpc"}},
  };
  int paired = 0;
  for (const ChoiceKey& row : ChoiceKeys()) {
    if (row.key == nullptr || row.flag == nullptr) continue;
    SCOPED_TRACE(row.flag);
    ++paired;
    const auto sample = samples.find(row.flag);
    ASSERT_NE(sample, samples.end()) << "no sample values for " << row.flag;
    const auto& [keyText, flagText] = sample->second;
    const std::string withKey = Settings(std::string(row.key) + "=" + keyText + "\r\n");
    const MergedChoices fromKey = MergeRunChoices(withKey);
    const MergedChoices both = MergeRunChoices(withKey, {{row.flag, flagText}});
    const MergedChoices fromFlag = MergeRunChoices(Settings(""), {{row.flag, flagText}});
    EXPECT_TRUE(fromKey.unusableSettings.empty());
    EXPECT_TRUE(both.usageError.empty()) << both.usageError;
    // The key is taken (a flag without a value has the key's opposite, here its default).
    if (row.valueName != nullptr) EXPECT_NE(fromKey.choices, MergeRunChoices(Settings("")).choices);
    EXPECT_NE(fromKey.choices, both.choices);
    EXPECT_EQ(both.choices, fromFlag.choices);                           // and the flag wins
    EXPECT_TRUE(both.Given(row.flag));
  }
  EXPECT_EQ(paired, static_cast<int>(samples.size()));
}

TEST_F(RunChoicesTest, UnusableValuesAreNamedAndLeftOut) {
  const MergedChoices merged = MergeRunChoices(
      Settings("max_wait=soon\r\nproxy=ftp://user:hunter2@proxy:21\r\nper_host=2\r\n"),
      {{"--max-wait", "forever"}, {"--tasks", "0"}});
  EXPECT_EQ(merged.choices.maxWaitSeconds, 600);
  EXPECT_EQ(merged.choices.proxy, "");
  EXPECT_EQ(merged.choices.perHost, 2);
  EXPECT_EQ(merged.choices.taskCount, 5);
  ASSERT_EQ(merged.unusableSettings.size(), 2u);
  for (const std::string& problem : merged.unusableSettings) EXPECT_EQ(problem.find("hunter2"), std::string::npos);
  EXPECT_EQ(merged.usageError, "--max-wait needs whole seconds from 0 to 86400");
  EXPECT_EQ(CommandLineChoicesProblem({{"--tasks", "0"}}), "--tasks needs a whole number from 1 to 1000");
}

// The command line's daemons and cookie sources replace the settings file's as a whole.
TEST_F(RunChoicesTest, RepeatedAndGroupedFlagsReplaceTheSettingsAsAWhole) {
  const std::string path = Settings(
      "aria2=http://127.0.0.1:2/jsonrpc\r\naria2_3=http://127.0.0.1:3/jsonrpc\r\n"
      "cookies=/a/cookies.txt\r\ncookies_from_browser=firefox\r\n");
  EXPECT_EQ(MergeRunChoices(path).choices.aria2Endpoints,
            (std::vector<std::string>{"http://127.0.0.1:2/jsonrpc", "http://127.0.0.1:3/jsonrpc"}));
  const MergedChoices merged =
      MergeRunChoices(path, {{"--rpc", "http://127.0.0.1:7/a"}, {"--rpc", "http://127.0.0.1:8/b"},
                             {"--cookies-from-browser", "chromium"}});
  EXPECT_EQ(merged.choices.aria2Endpoints, (std::vector<std::string>{"http://127.0.0.1:7/a", "http://127.0.0.1:8/b"}));
  EXPECT_EQ(merged.choices.cookiesFile, "");
  EXPECT_EQ(merged.choices.cookiesFromBrowser, "chromium");
  EXPECT_EQ(MergeRunChoices(Settings("")).choices.aria2Endpoints,
            (std::vector<std::string>{"http://127.0.0.1:6800/jsonrpc"}));
}

}  // namespace
}  // namespace moque::test
