/*
 * Checks how picture rows become aria2.addUri calls and how the hand-off reports what aria2 did
 * with them. The first tests compare names, calls and batches as plain values, without a daemon.
 * The fixture tests put rows into an AppState, call SendToThunder against a real aria2c, wait for
 * it to go idle, then look at the files on disk and at the Referer and Cookie headers a loopback
 * picture server recorded. Window output goes to a MemoryWindow, so messages and log lines can be
 * compared exactly. The secret variable, the cookie store and the browser agent are process-wide,
 * so tests reset them.
 */
#include "export/aria2_handoff.h"
#include "http/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <map>
#include <set>
#include <thread>

#include "state/app_state.h"
#include "app/settings.h"
#include "export/aria2_farm.h"
#include "export/json_rpc_client.h"
#include "export/link_export.h"
#include "http/cookie_store.h"
#include "state/profile_file.h"
#include "support/aria2_daemon.h"
#include "state/memory_window.h"
#include "text/text_ops.h"

namespace moque {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// mkdtemp replaces the X letters inside the string itself, hence the writable data() buffer. On
// failure the path comes back empty, which SetUp asserts on and TearDown takes as nothing to
// remove.
fs::path MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "moque-aria2-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// Polls for at most 500 x 10 ms, about five seconds, and then returns without reporting anything.
// A server that never starts therefore shows up as a failing request later, not as an endless wait
// here.
void WaitRunning(httplib::Server& server) {
  for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Twenty-four letters and digits need no escaping in JSON, in the environment or in a file, so
// tests can search for the secret literally in whatever was written.
std::string RandomSecret() {
  std::random_device device;
  std::string secret;
  for (int i = 0; i < 24; ++i) secret += "abcdefghijklmnopqrstuvwxyz0123456789"[device() % 36];
  return secret;
}

// ---- naming and batching ----

TEST(Aria2Naming, OutNameIsTheSanitizedTitleWithTheAddressExtension) {
  // Titles go in as plain literals in GBK, and the expected names are UTF-8, which is why those
  // are written as u8 literals. Forbidden characters are dropped, not replaced: "a:b?c" gives
  // "abc", and "../../etc/passwd" loses its slashes but keeps four dots. The extension ends before
  // the query and keeps its case, so "a.PNG?size=big#top" yields ".PNG".
  struct Case {
    std::string title, address, out;
  } cases[] = {
      {"风景", "http://pic.emu/u/a.jpg", reinterpret_cast<const char*>(u8"风景.jpg")},
      {"a:b?c", "http://pic.emu/u/a.PNG?size=big#top", "abc.PNG"},
      {"../../etc/passwd", "http://pic.emu/u/x.gif", "....etcpasswd.gif"},
      {"..", "http://pic.emu/u/x.jpg", ""},     // nothing left: aria2 names it from the address
      {" / ", "http://pic.emu/u/x.jpg", ""},
      {"title", "http://pic.emu/u/noextension", "title"},
      {"title", "http://pic.emu", "title"},     // a host is no file name
      {"title", "http://pic.emu/u/a.toolongext", "title"},
      {"title", "http://pic.emu/u/a.j$g", "title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + " " + c.address);
    EXPECT_EQ(Aria2OutName(c.title, c.address), c.out);
  }
}

TEST(Aria2Naming, LongTitlesAreCutOnACharacterBoundaryAndKeepTheExtension) {
  std::string title;
  // 200 characters are 400 bytes in GBK but 600 in UTF-8, so the length has to be judged on the
  // converted name.
  for (int i = 0; i < 200; ++i) title += "长";
  const std::string out = Aria2OutName(title, "http://pic.emu/u/a.jpeg");
  // The limit counts bytes and includes the extension, so the title has to give way to ".jpeg".
  EXPECT_LE(out.size(), kMaxOutNameBytes);
  EXPECT_EQ(out.substr(out.size() - 5), ".jpeg");
  // Each of these characters takes three bytes in UTF-8 and two in GBK. If 240 bytes of title were
  // left, that would be 80 characters, to be compared with the first 160 bytes of the GBK title. A
  // cut inside a character would break this equality.
  EXPECT_EQ(Utf8ToGbk(out.substr(0, out.size() - 5)), title.substr(0, (out.size() - 5) / 3 * 2));
}

// The parameters are positional, so the token, when there is one, must come before the address
// list and the options. Title, folder and address go in as GBK and have to come out as UTF-8,
// since the call is sent as JSON.
TEST(Aria2Naming, AddUriCarriesTokenFirstThenAddressThenOptions) {
  json call = AddUriCall("token:s3", "http://pic.emu/相片/1.jpg", "标题", "/tmp/下载");
  EXPECT_EQ(call["methodName"], "aria2.addUri");
  const std::string uri = reinterpret_cast<const char*>(u8"http://pic.emu/相片/1.jpg");
  // Comparing parsed JSON makes the order of the option keys irrelevant, while the order of the
  // array elements still counts.
  EXPECT_EQ(call["params"],
            json::parse(std::string(R"(["token:s3", [")") + uri + R"("], {"dir": ")" +
                        reinterpret_cast<const char*>(u8"/tmp/下载") + R"(", "referer": ")" + uri +
                        R"(", "out": ")" + reinterpret_cast<const char*>(u8"标题.jpg") + R"("}])"));
  // No folder and no secret: aria2's own folder, no token.
  json bare = AddUriCall("", "http://pic.emu/u/1.jpg", "...", "");
  // A title of dots leaves no "out", an empty folder no "dir", and an empty secret removes the
  // token element altogether instead of sending an empty one. The address list then moves up to
  // position 0.
  EXPECT_EQ(bare["params"], json::parse(R"([["http://pic.emu/u/1.jpg"], {"referer": "http://pic.emu/u/1.jpg"}])"));
  // A picture found on a web page names that page.
  json paged = AddUriCall("", "http://pages.emu/img/1.jpg", "", "", "http://pages.emu/blog/相片.html");
  // The options sit at index 1 here because no token precedes the address list.
  EXPECT_EQ(paged["params"][1]["referer"], reinterpret_cast<const char*>(u8"http://pages.emu/blog/相片.html"));
  // ... and is asked for with the page's agent, as a download asks for it.
  EXPECT_EQ(paged["params"][1]["user-agent"], OpenWebAgent());
  // The agent is read when the call is built, so a change shows in the next AddUriCall. The
  // setting is process-wide and is emptied again below, or later tests would inherit "Custom/1.0".
  SetBrowserAgent("Custom/1.0");
  EXPECT_EQ(AddUriCall("", "http://pages.emu/img/1.jpg", "", "", "http://pages.emu/")["params"][1]["user-agent"],
            "Custom/1.0");
  SetBrowserAgent("");
}

TEST(Aria2Batches, RequestsStayUnderTheLimitAndKeepEveryCallInOrder) {
  std::vector<json> calls;
  // Each address is over 400 bytes and appears twice in its call, as address and as referer. The
  // 3000 calls thus come to more than 2.4 MB, enough to force a split.
  for (int i = 0; i < 3000; ++i)
    calls.push_back(AddUriCall("token:x", "http://pic.emu/" + std::string(400, 'p') + std::to_string(i) + ".jpg",
                               "t" + std::to_string(i), "/tmp"));
  // Starting at -1 shows that MulticallBatches writes the count even when nothing was left out.
  int leftOut = -1;
  std::vector<json> batches = MulticallBatches(calls, kMaxRpcRequestBytes, &leftOut);
  EXPECT_EQ(leftOut, 0);
  ASSERT_GE(batches.size(), 2u);
  // Runs on across the batches, so each call is compared with its original position. The check
  // after the loop then catches calls missing at the end.
  size_t next = 0;
  std::set<std::string> ids;
  for (const json& batch : batches) {
    // The limit applies to the serialized request including its envelope, not to the sum of the
    // single calls.
    EXPECT_LE(JsonRpcClient::Serialize(batch).size(), kMaxRpcRequestBytes);
    EXPECT_EQ(batch["method"], "system.multicall");
    // Ids must differ between batches; a repeated one would make the set smaller than the batch
    // list.
    ids.insert(batch["id"].get<std::string>());
    for (const json& call : batch["params"][0]) EXPECT_EQ(call, calls[next++]);
  }
  EXPECT_EQ(next, calls.size());
  EXPECT_EQ(ids.size(), batches.size());

  // A tight limit: one call a request, and a call that fits nowhere is left out.
  const size_t oneCall = JsonRpcClient::Serialize(batches[0]).size() / batches[0]["params"][0].size() + 200;
  std::vector<json> tight = MulticallBatches({calls[0], calls[1], AddUriCall("", std::string(5000, 'x'), "", "")},
                                             oneCall, &leftOut);
  EXPECT_EQ(tight.size(), 2u);
  EXPECT_EQ(leftOut, 1);
}

// ---- the hand-off against a real aria2 ----

class Aria2HandOffTest : public ::testing::Test {
 protected:
  // Leaving early, by skip or failed assertion, still runs TearDown, which is why that checks the
  // thread and the folder before touching them. The secret variable is cleared first so that a
  // value from the developer's shell cannot decide a test.
  void SetUp() override {
    if (!test::Aria2Installed()) GTEST_SKIP() << "aria2c is not installed (tools/setup.sh)";
    ::unsetenv(kAria2SecretVariable);
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    // Settings live inside the temporary folder, so the user's own configuration is neither read
    // nor changed. The path is stored as GBK, like the other text in the state.
    state_.ConfigPath.Set(Utf8ToGbk((dir_ / "config.ini").string()));
    // The pictures, served on loopback; the referer of every request is kept.
    pictures_.Get(R"(/pics/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
      {
        // Handlers run on the server's threads while the test thread reads these records. A
        // request without the header is recorded as an empty string, which tells "asked without
        // cookies" apart from some other value.
        std::lock_guard lock(mutex_);
        referers_.insert(request.get_header_value("Referer"));
        cookies_[request.path] = request.get_header_value("Cookie");
      }
      response.set_content("picture:" + request.path, "image/jpeg");
    });
    // Binding happens before the thread starts, so the port is known by the time a test builds its
    // first PictureAddress.
    picturesPort_ = pictures_.bind_to_any_port("127.0.0.1");
    picturesThread_ = std::thread([this] { pictures_.listen_after_bind(); });
    WaitRunning(pictures_);
  }
  // The server has to stop and its thread be joined before the fixture's members are destroyed,
  // because the handler writes to the maps under mutex_.
  void TearDown() override {
    ::unsetenv(kAria2SecretVariable);
    pictures_.stop();
    if (picturesThread_.joinable()) picturesThread_.join();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Valid after SetUp has bound the port; before that the address would carry port 0.
  std::string PictureAddress(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(picturesPort_) + "/pics/" + name;
  }
  // Sets nothing but the endpoint, so the secret has to come from the environment variable or the
  // settings.
  HandOffResult Send(const std::string& endpoint) {
    HandOffOptions options;
    options.endpoint = endpoint;
    return SendToThunder(state_, options);
  }

  fs::path dir_;
  // Must stay declared before state_, which is constructed from it; members are initialized in
  // declaration order.
  MemoryWindow port_;
  AppState state_{port_, port_};
  httplib::Server pictures_;
  int picturesPort_ = 0;
  std::thread picturesThread_;
  // Guards referers_ and cookies_; the redirect test also uses it for what its second server saw.
  std::mutex mutex_;
  std::set<std::string> referers_;
  std::map<std::string, std::string> cookies_;  // by path
};

TEST_F(Aria2HandOffTest, EveryRowBecomesOneDownloadNamedByItsTitleInsideTheFolder) {
  const std::string secret = RandomSecret();
  // The daemon's own folder differs from the target, so a download that ignored the "dir" option
  // would land here and be noticed.
  const fs::path aria2Dir = dir_ / "aria2-default";
  const fs::path target = dir_ / u8"目标";
  fs::create_directories(aria2Dir);
  test::Aria2Daemon aria2(secret, aria2Dir.string());
  ASSERT_TRUE(aria2.Start());
  ::setenv(kAria2SecretVariable, secret.c_str(), 1);

  AddPhotoRow(state_, "风景", "相册", PictureAddress("a.jpg"));
  AddPhotoRow(state_, "../../escape", "相册", PictureAddress("b.png"));
  AddPhotoRow(state_, "...", "相册", PictureAddress("c.gif"));  // no usable title
  AddPhotoRow(state_, "风景", "相册", PictureAddress("d.jpg"));  // same name: aria2 renames
  // The target folder is taken from the window's edit box, which holds GBK text. It does not exist
  // yet, so aria2 has to create it.
  port_.SetText(Control::编辑框_目录, Utf8ToGbk(target.string()));

  HandOffResult result = Send(aria2.Endpoint());
  EXPECT_EQ(result.status, HandOffStatus::Sent);
  EXPECT_EQ(result.pictures, 4);
  EXPECT_EQ(result.accepted, 4);
  ASSERT_TRUE(aria2.WaitIdle(20000));

  std::vector<json> downloads = aria2.Downloads();
  ASSERT_EQ(downloads.size(), 4u);
  for (const json& d : downloads) {
    EXPECT_EQ(d["status"], "complete") << d.dump();
    EXPECT_EQ(d["dir"], target.string());
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(target)) names.insert(entry.path().filename().string());
  // "../../escape" loses its slashes and stays in the folder as "....escape.png". "..." gives no
  // name, so aria2 uses "c.gif" from the address. The second picture with the same title gets ".1"
  // before its extension, which is aria2's own renaming.
  EXPECT_EQ(names, (std::set<std::string>{reinterpret_cast<const char*>(u8"风景.jpg"), "....escape.png", "c.gif",
                                          reinterpret_cast<const char*>(u8"风景.1.jpg")}));
  // Nothing landed beside or above the folder.
  std::set<std::string> top;
  // A title that climbed out by one level would appear in this listing. It also shows that the
  // hand-off wrote no config.ini.
  for (const auto& entry : fs::directory_iterator(dir_)) top.insert(entry.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"aria2-default", reinterpret_cast<const char*>(u8"目标")}));
  EXPECT_TRUE(fs::is_empty(aria2Dir));
  // The referring page handed over is the address itself.
  EXPECT_EQ(referers_.count(PictureAddress("a.jpg")), 1u);
  // Nothing reported on success; the secret appears nowhere.
  EXPECT_TRUE(port_.Calls().empty());
  EXPECT_TRUE(port_.LogLines().empty());
}

// The folder edit box is left untouched, so no "dir" is sent and the file lands in the directory
// the daemon was started with.
TEST_F(Aria2HandOffTest, EmptyFolderLeavesTheChoiceToAria2) {
  test::Aria2Daemon aria2("", dir_.string());
  ASSERT_TRUE(aria2.Start());
  AddPhotoRow(state_, "t", "相册", PictureAddress("a.jpg"));
  EXPECT_EQ(Send(aria2.Endpoint()).accepted, 1);
  ASSERT_TRUE(aria2.WaitIdle(20000));
  EXPECT_TRUE(fs::exists(dir_ / "t.jpg"));
}

TEST_F(Aria2HandOffTest, PicturesOfAWebPageAreAskedForWithThePageAsReferer) {
  test::Aria2Daemon aria2("", dir_.string());
  ASSERT_TRUE(aria2.Start());
  // The fifth argument is the page the picture was found on. The row after it has none, so its own
  // address serves as referer.
  AddPhotoRow(state_, "a", "相册", PictureAddress("a.jpg"), "http://pages.emu/gallery/");
  AddPhotoRow(state_, "b", "相册", PictureAddress("b.jpg"));
  EXPECT_EQ(Send(aria2.Endpoint()).accepted, 2);
  ASSERT_TRUE(aria2.WaitIdle(20000));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(referers_, (std::set<std::string>{"http://pages.emu/gallery/", PictureAddress("b.jpg")}));
}

TEST_F(Aria2HandOffTest, CookiesGoAlongOnlyWhenAskedAndOnlyWhereTheyBelong) {
  test::Aria2Daemon aria2("", dir_.string());
  ASSERT_TRUE(aria2.Start());
  // The cookie store is shared by the whole process, so it is emptied before and after to keep
  // tests independent of their order.
  ClearCookies();
  Cookie login;
  login.domain = "127.0.0.1";
  login.path = "/pics";
  login.name = "login";
  login.value = "token";
  // Same host, but a path that does not cover /pics. If it were sent, the Cookie header would
  // differ from the expected "login=token".
  Cookie elsewhere = login;
  elsewhere.path = "/private";
  elsewhere.name = "private";
  ASSERT_EQ(AddCookies({login, elsewhere}), 2);

  struct Case {
    std::string picture;
    // An explicit choice wins over the setting in both directions: true sends although the setting
    // is empty, and false withholds although it is "1". With neither given, no cookie goes along.
    std::optional<bool> sendCookies;  // nullopt: the setting decides
    std::string setting;
    std::string cookie;
  } cases[] = {
      {"default.jpg", std::nullopt, "", ""},
      {"setting.jpg", std::nullopt, "1", "login=token"},
      {"asked.jpg", true, "", "login=token"},
      {"refused.jpg", false, "1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    WriteSetting(state_, "send_cookies", c.setting);
    // Each pass sends a single picture under its own name, since cookies_ keeps the entries of
    // earlier passes.
    state_.Photos.Clear();
    AddPhotoRow(state_, "t", "相册", PictureAddress(c.picture));
    HandOffOptions options;
    options.endpoint = aria2.Endpoint();
    options.sendCookies = c.sendCookies;
    EXPECT_EQ(SendToThunder(state_, options).accepted, 1);
    ASSERT_TRUE(aria2.WaitIdle(20000));
    std::lock_guard lock(mutex_);
    EXPECT_EQ(cookies_["/pics/" + c.picture], c.cookie);
  }
  ClearCookies();
  // Nothing about cookies is said.
  EXPECT_TRUE(port_.LogLines().empty());
}

TEST_F(Aria2HandOffTest, CookiesNeverFollowARedirectToAnotherHostAndReachEveryRoad) {
  test::Aria2Daemon aria2("", dir_.string());
  ASSERT_TRUE(aria2.Start());
  ClearCookies();
  Cookie login;
  login.domain = "127.0.0.1";
  login.name = "login";
  login.value = "token";
  ASSERT_EQ(AddCookies({login}), 1);
  // The picture's own host sends it on to another host, which must never see the login.
  httplib::Server elsewhere;
  // The starting text differs from an empty header, so the check for "" below also proves that the
  // redirected request really arrived.
  std::string seen = "(nothing asked)";
  elsewhere.Get("/moved.jpg", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    seen = request.get_header_value("Cookie");
    response.set_content("moved picture", "image/jpeg");
  });
  const int elsewherePort = elsewhere.bind_to_any_port("127.0.0.1");
  std::thread elsewhereThread([&] { elsewhere.listen_after_bind(); });
  WaitRunning(elsewhere);
  httplib::Server redirecting;
  redirecting.Get("/jump.jpg", [&](const httplib::Request&, httplib::Response& response) {
    // "localhost" reaches the same machine under another host name, and the cookie's domain is
    // 127.0.0.1. A client that repeated the original header after the redirect would leak the
    // login here.
    response.set_redirect("http://localhost:" + std::to_string(elsewherePort) + "/moved.jpg");
  });
  const int redirectingPort = redirecting.bind_to_any_port("127.0.0.1");
  std::thread redirectingThread([&] { redirecting.listen_after_bind(); });
  WaitRunning(redirecting);

  const fs::path target = dir_ / "target";
  FarmPicture jump{0, "a", "jump", "http://127.0.0.1:" + std::to_string(redirectingPort) + "/jump.jpg", "",
                   target.string()};
  FarmPicture direct{1, "a", "direct", PictureAddress("direct.jpg"), "", target.string()};
  HandOffOptions options;
  options.endpoint = aria2.Endpoint();
  options.sendCookies = true;
  options.pictures = std::vector<FarmPicture>{jump, direct};
  // One row is in the list, yet two pictures are accepted: those given in the options are sent in
  // place of the rows.
  AddPhotoRow(state_, "t", "相册", PictureAddress("direct.jpg"));
  EXPECT_EQ(SendToThunder(state_, options).accepted, 2);
  ASSERT_TRUE(aria2.WaitIdle(20000));
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(seen, "");
    EXPECT_EQ(cookies_["/pics/direct.jpg"], "login=token");
  }
  // The name comes from the title and the first address, not from "moved.jpg", and the file shows
  // that aria2 followed the redirect.
  EXPECT_TRUE(fs::exists(target / "jump.jpg"));

  // Followed or spread over several daemons, a picture carries its cookies too.
  std::vector<FarmPicture> farmed = {{0, "a", "farmed", PictureAddress("farmed.jpg"), "", target.string()}};
  // A list given straight to the farm does not pass through SendToThunder, so its cookies are
  // attached here, before Hand builds the calls.
  AttachCookies(farmed);
  Aria2Farm farm({{aria2.Endpoint(), ""}});
  struct Quiet : FarmListener {
    void OnPictureEnded(const FarmOutcome&) override {}
    void OnEndpointNote(const std::string&, const std::string&) override {}
  } quiet;
  ASSERT_EQ(farm.Connect(quiet), 1);
  EXPECT_EQ(farm.Hand(farmed, quiet).accepted, 1);
  // Returns once the picture has ended, so the server has recorded its cookie by the time of the
  // check.
  farm.Follow(quiet);
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(cookies_["/pics/farmed.jpg"], "login=token");
  }
  ClearCookies();
  // The handlers capture locals of this test by reference, so both threads must be finished before
  // it returns.
  redirecting.stop();
  elsewhere.stop();
  redirectingThread.join();
  elsewhereThread.join();
}

TEST_F(Aria2HandOffTest, LargeListsGoInSeveralBatchesAndAllArrive) {
  const std::string secret = RandomSecret();
  test::Aria2Daemon aria2(secret, dir_.string());
  ASSERT_TRUE(aria2.Start());
  ::setenv(kAria2SecretVariable, secret.c_str(), 1);
  const int n = 2500;
  // Nothing listens there: aria2 takes every task and lets each fail at once.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/";
  for (int i = 0; i < n; ++i)
    AddPhotoRow(state_, "图" + std::to_string(i), "相册", nowhere + std::string(300, 'p') + std::to_string(i) + ".jpg");
  HandOffResult result = Send(aria2.Endpoint());
  EXPECT_EQ(result.accepted, n);
  json stat = aria2.Call("aria2.getGlobalStat");
  ASSERT_TRUE(stat.is_object());
  // Tasks may be active, waiting or already stopped at this moment, so only the sum is fixed.
  // aria2 limits numStopped by its result history, while numStoppedTotal keeps counting. The
  // numbers arrive as strings.
  EXPECT_EQ(std::stoi(stat["numActive"].get<std::string>()) + std::stoi(stat["numWaiting"].get<std::string>()) +
                std::stoi(stat["numStoppedTotal"].get<std::string>()),
            n);
}

TEST_F(Aria2HandOffTest, UnreachableOrRefusingAria2ShowsOneMessageAndNothingElse) {
  AddPhotoRow(state_, "t", "相册", PictureAddress("a.jpg"));
  const std::string secret = RandomSecret();
  test::Aria2Daemon aria2(secret, dir_.string());
  ASSERT_TRUE(aria2.Start());

  struct Case {
    const char* name;
    std::string endpoint;
    const char* secret;
  } cases[] = {
      {"nothing listens", "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/jsonrpc", ""},
      {"wrong secret", aria2.Endpoint(), "not-the-secret"},
      {"no secret", aria2.Endpoint(), ""},
      {"not an RPC endpoint", PictureAddress("a.jpg"), ""},
      {"not a web address", "file:///etc/passwd", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window and state for each case, so that exactly one message can be expected each
    // time.
    MemoryWindow port;
    AppState state(port, port);
    AddPhotoRow(state, "t", "相册", PictureAddress("a.jpg"));
    ::setenv(kAria2SecretVariable, c.secret, 1);
    HandOffOptions options;
    options.endpoint = c.endpoint;
    HandOffResult result = SendToThunder(state, options);
    EXPECT_EQ(result.status, HandOffStatus::Unreachable);
    EXPECT_EQ(result.accepted, 0);
    EXPECT_EQ(port.Calls(), std::vector<std::string>{"MessageBox(|调用失败...)"});
    EXPECT_TRUE(port.LogLines().empty());
  }
  // The calls with a wrong or absent secret must not have left a task behind in the real daemon.
  EXPECT_TRUE(aria2.Downloads().empty());
}

TEST_F(Aria2HandOffTest, AFailedConnectionCheckMakesNoFurtherCall) {
  // A stand-in endpoint that refuses the check: exactly one request reaches it.
  httplib::Server endpoint;
  std::atomic<int> requests{0};
  endpoint.Post("/jsonrpc", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.status = 400;
    response.set_content(R"({"jsonrpc":"2.0","id":"1","error":{"code":1,"message":"Unauthorized"}})",
                         "application/json");
  });
  const int port = endpoint.bind_to_any_port("127.0.0.1");
  std::thread server([&] { endpoint.listen_after_bind(); });
  WaitRunning(endpoint);
  // With five rows, a call per picture after the failed check would push the request count above
  // one.
  for (int i = 0; i < 5; ++i) AddPhotoRow(state_, "t", "相册", PictureAddress("a.jpg"));
  EXPECT_EQ(Send("http://127.0.0.1:" + std::to_string(port) + "/jsonrpc").status, HandOffStatus::Unreachable);
  endpoint.stop();
  server.join();
  // Read after the server thread is joined, so no late request can still change the count.
  EXPECT_EQ(requests.load(), 1);
  EXPECT_EQ(port_.Calls(), std::vector<std::string>{"MessageBox(|调用失败...)"});
}

TEST_F(Aria2HandOffTest, EmptyListMakesNoCallAndNoMessage) {
  // Nothing listens on this port, so an attempted call would fail and show the usual message. The
  // absence of a message is therefore meaningful.
  HandOffResult result = Send("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/jsonrpc");
  EXPECT_EQ(result.status, HandOffStatus::NothingToSend);
  EXPECT_TRUE(port_.Calls().empty());
}

TEST_F(Aria2HandOffTest, EndpointAndSecretFileComeFromTheSettings) {
  const std::string secret = RandomSecret();
  test::Aria2Daemon aria2(secret, dir_.string());
  ASSERT_TRUE(aria2.Start());
  const fs::path secretFile = dir_ / "aria2.secret";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read. The trailing newline must not count as part of the secret, or the daemon would refuse
  // it.
  std::ofstream(secretFile) << secret << "\n";
  const std::string config = (dir_ / "config.ini").string();
  WriteProfileString(config, kSettingsSection, "aria2", aria2.Endpoint());
  WriteProfileString(config, kSettingsSection, "aria2secretfile", Utf8ToGbk(secretFile.string()));
  AddPhotoRow(state_, "t", "相册", PictureAddress("a.jpg"));

  ::chmod(secretFile.c_str(), 0600);
  // Called without options, so endpoint and secret come from the settings just written; SetUp has
  // cleared the environment variable.
  HandOffResult result = SendToThunder(state_);
  EXPECT_EQ(result.status, HandOffStatus::Sent);
  EXPECT_EQ(result.accepted, 1);
  ASSERT_TRUE(aria2.WaitIdle(20000));
  EXPECT_EQ(aria2.Downloads().size(), 1u);

  // Readable by others: refused, said so, and aria2 is not asked at all.
  ::chmod(secretFile.c_str(), 0644);
  HandOffResult refused = SendToThunder(state_);
  EXPECT_EQ(refused.status, HandOffStatus::Unreachable);
  // The list covers both sends, so this also shows that the successful one displayed nothing.
  EXPECT_EQ(port_.Calls(), std::vector<std::string>{"MessageBox(|调用失败...)"});
  ASSERT_EQ(port_.LogLines().size(), 1u);
  EXPECT_NE(port_.LogLines()[0].find("chmod 600"), std::string::npos);
  EXPECT_EQ(aria2.Downloads().size(), 1u);

  // The secret is in neither the settings file nor the information box.
  std::ifstream in(config);
  std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The settings name the path of the secret file, never its content.
  EXPECT_EQ(settings.find(secret), std::string::npos);
  EXPECT_EQ(port_.GetText(Control::编辑框_信息输出).find(secret), std::string::npos);
}

TEST_F(Aria2HandOffTest, TheDefaultEndpointIsAria2sUsualPort) {
  EXPECT_EQ(Aria2EndpointSetting(state_), "http://127.0.0.1:6800/jsonrpc");
}

}  // namespace
}  // namespace moque
