// The run's choices through the program: each flag wins over its settings key, on every
// command that takes it, and the request layer holds what was merged.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/cli_harness.h"

namespace moque::test {
namespace {

using json = nlohmann::ordered_json;

// Starts the real program with a settings file, flags and environment variables, and checks the
// JSON it prints for the choices it merged from them. The tests go through Choices, which rewrites
// config.ini, builds a command line, runs it to its exit and returns the first line of output. The
// last test calls the fixture directly, because it also reads standard error. Settings have to be
// on disk before a run starts, since the child process reads them from the fixture's folder.
class CliChoices : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.Ready()); }
  std::string Path(const std::string& name) const { return (fixture_.Folder() / name).string(); }
  // The temporary stream closes at the end of its statement, so the text is on disk before a child
  // can open the file. The returned path can go straight into a flag or a settings value.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  // The merged choices a command would run with under these settings.
  json Choices(const std::string& command, const std::string& settings, const std::vector<std::string>& flags,
               std::map<std::string, std::string> environment = {}) {
    // Each call truncates the file, so no settings carry over from the previous case. Run points
    // MOQUE_CONFIG at this same path.
    Write("config.ini", "[pelk]\r\n" + settings);
    std::vector<std::string> args;
    if (command == "download")
      args = {"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", Path("pictures")};
    else if (command == "send")
      args = {"send", "--kind", "yupoo", "--user", "demo", "--albums", "1"};
    else
      args = {command};
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back("--print-choices");
    const CliResult result = fixture_.Run(args, environment);
    // EXPECT and not ASSERT: a fatal assertion needs a function returning void.
    EXPECT_EQ(result.status, 0) << command << " " << settings << result.err;
    const std::vector<json> lines = result.Json();
    return lines.empty() ? json() : lines.front();
  }

  // GoogleTest builds a new object for each test, so each has its own emulator and folder.
  CliFixture fixture_;
};

// Each row runs twice per command, first with the key alone and then with the flag added. The
// first run proves that the key takes effect, without which the second could pass while the key
// was ignored.
TEST_F(CliChoices, EveryFlagWinsOverItsSettingsKeyOnEveryCommandThatTakesIt) {
  const std::string cookiesA = Write("a.txt", "a.emu\tFALSE\t/\tFALSE\t0\ta\t1\n");
  const std::string cookiesB = Write("b.txt", "b.emu\tFALSE\t/\tFALSE\t0\tb\t2\n");
  struct Case {
    std::string key, keyText;          // the settings file's
    std::vector<std::string> flag;     // the command line's
    std::string field;                 // in the printed choices ("request.x": what the request layer holds)
    // Expected values are in the printed form, not the typed one: a sleep of 0.25 becomes 250 ms,
    // 1M becomes 1024 * 1024 = 1048576, and 20K becomes 20480. For aria2_2 the key alone adds to a
    // default first address, while the flags replace the whole list.
    json fromKey, fromFlag;
    std::vector<std::string> commands;
  } cases[] = {
      {"per_host", "7", {"--per-host", "3"}, "per_host", 7, 3, {"download", "sync"}},
      {"max_wait", "50", {"--max-wait", "0"}, "max_wait", 50, 0, {"download", "sync"}},
      {"max_wait", "50", {"--max-wait", "0"}, "request.max_wait", 50, 0, {"download", "sync"}},
      {"sleep_request", "2", {"--sleep-request", "0.25"}, "request.sleep_request_ms", 2000, 250, {"download", "sync"}},
      {"limit_rate", "1M", {"--limit-rate", "20K"}, "request.limit_rate", 1048576, 20480, {"download", "sync"}},
      {"rate_per_host", "4", {"--rate-per-host", "0.5"}, "request.rate_per_host", 4.0, 0.5, {"download", "sync"}},
      {"proxy", "socks5h://127.0.0.1:9", {"--proxy", "http://127.0.0.1:9"}, "request.proxy", "socks5h", "http",
       {"download", "sync", "send"}},
      {"cookies", cookiesA, {"--cookies", cookiesB}, "cookies", cookiesA, cookiesB, {"download", "sync", "send"}},
      {"cookies_from_browser", "firefox:" + Path("none-a"), {"--cookies-from-browser", "chromium:" + Path("none-b")},
       "cookies_from_browser", "firefox:" + Path("none-a"), "chromium:" + Path("none-b"), {"download", "sync", "send"}},
      // The command line's cookies replace the settings file's as a whole.
      {"cookies_from_browser", "firefox:" + Path("none-a"), {"--cookies", cookiesB}, "cookies_from_browser",
       "firefox:" + Path("none-a"), "", {"download", "sync", "send"}},
      {"send_cookies", "0", {"--send-cookies"}, "send_cookies", false, true, {"send"}},
      {"aria2", "http://127.0.0.1:2/jsonrpc", {"--rpc", "http://127.0.0.1:1/jsonrpc"}, "rpc",
       json::array({"http://127.0.0.1:2/jsonrpc"}), json::array({"http://127.0.0.1:1/jsonrpc"}), {"send"}},
      {"aria2_2", "http://127.0.0.1:3/jsonrpc", {"--rpc", "http://127.0.0.1:1/jsonrpc", "--rpc", "http://127.0.0.1:4/x"},
       "rpc", json::array({"http://127.0.0.1:6800/jsonrpc", "http://127.0.0.1:3/jsonrpc"}),
       json::array({"http://127.0.0.1:1/jsonrpc", "http://127.0.0.1:4/x"}), {"send"}},
      {"archive", "0", {"--no-archive"}, "archive", "read", "none", {"download", "send"}},
  };
  for (const Case& c : cases)
    for (const std::string& command : c.commands) {
      SCOPED_TRACE(command + " " + c.key + " " + c.flag.front());
      auto field = [&](const json& choices) {
        // "request.max_wait" has its dot at 7, so max_wait is looked up inside the request object.
        // A missing field gives null, which fails the comparison.
        const size_t dot = c.field.find('.');
        return dot == std::string::npos ? choices.value(c.field, json())
                                        : choices.value("request", json::object()).value(c.field.substr(dot + 1), json());
      };
      const std::string line = c.key + "=" + c.keyText + "\r\n";
      EXPECT_EQ(field(Choices(command, line, {})), c.fromKey);
      EXPECT_EQ(field(Choices(command, line, c.flag)), c.fromFlag);
    }
}

TEST_F(CliChoices, TheArchiveFlagWinsOverTheEnvironmentAndFlagsWithoutAKeyOverTheDefaults) {
  const std::map<std::string, std::string> environment = {{"MOQUE_ARCHIVE", Path("from-environment.sqlite3")}};
  for (const std::string command : {"download", "sync", "send"}) {
    SCOPED_TRACE(command);
    // With no settings and no flag, the path can only have come from the environment.
    EXPECT_EQ(Choices(command, "", {}, environment).value("archive_file", ""), Path("from-environment.sqlite3"));
    EXPECT_EQ(Choices(command, "", {"--archive", Path("given.sqlite3")}, environment).value("archive_file", ""),
              Path("given.sqlite3"));
  }
  const json given = Choices("download", "", {"--tasks", "3", "--name-mode", "title", "--on-duplicate", "skip",
                                              "--prefix", "p-", "--suffix", "_s", "--new-only"});
  EXPECT_EQ(given.value("tasks", 0), 3);
  // Modes are printed as numbers: title as 2 here, and skip as 2 below. The fallbacks passed to
  // value differ from the expected results, so an absent field fails too.
  EXPECT_EQ(given.value("name_mode", 0), 2);
  EXPECT_EQ(given.value("on_duplicate", 0), 2);
  EXPECT_EQ(given.value("prefix", ""), "p-");
  EXPECT_EQ(given.value("suffix", ""), "_s");
  EXPECT_TRUE(given.value("new_only", false));
  EXPECT_EQ(Choices("sync", "", {"--tasks", "9"}).value("tasks", 0), 9);
}

TEST_F(CliChoices, SettingsThatCannotBeUsedAreNamedAndLeftAtTheirDefaults) {
  Write("config.ini", "[pelk]\r\nmax_wait=soon\r\nlimit_rate=fast\r\nper_host=0\r\n");
  const CliResult result = fixture_.Run({"sync", "--print-choices"});
  // Unusable settings must not fail the run. This is fatal because front() below needs at least
  // one line of output.
  ASSERT_EQ(result.status, 0) << result.err;
  const json choices = result.Json().front();
  // The fallbacks 0, 1 and 1 differ from the expected 600, 0 and 0, so a missing field cannot pass
  // for a default.
  EXPECT_EQ(choices.value("max_wait", 0), 600);
  EXPECT_EQ(choices.value("limit_rate", 1), 0);
  EXPECT_EQ(choices.value("per_host", 1), 0);
  // For per_host the value written equals the default, so only this message shows that the setting
  // was refused.
  for (const char* key : {"max_wait", "limit_rate", "per_host"})
    EXPECT_NE(result.err.find(key), std::string::npos) << key << "\n" << result.err;
}

}  // namespace
}  // namespace moque::test
