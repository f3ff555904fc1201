// The farm and its notifications against daemons that misbehave: stand-ins on loopback that
// answer what a broken or hostile aria2 might (wrong shapes, repeated ids, huge or endless
// answers, files outside the folder).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "export/aria2_farm.h"
#include "export/aria2_notices.h"
#include "export/json_rpc_client.h"
#include "http/http_client.h"
#include "support/raw_server.h"

namespace moque {
namespace {

using nlohmann::json;

// A stand-in daemon: answers the connection calls as aria2 does, and hands each
// system.multicall to the test (the calls in, the whole answer body out).
class FakeDaemon {
 public:
  using Multicall = std::function<std::string(const json& calls)>;
  // The server is normally accepting requests when the constructor returns, after a wait of at
  // most five seconds. Parsing runs with exceptions off, so a malformed body gives an empty method
  // name and falls through to the last answer instead of throwing in the handler.
  explicit FakeDaemon(Multicall multicall) : multicall_(std::move(multicall)) {
    server_.Post("/jsonrpc", [this](const httplib::Request& request, httplib::Response& response) {
      const json call = json::parse(request.body, nullptr, false);
      const std::string method = call.is_object() ? call.value("method", "") : "";
      std::string body;
      if (method == "system.multicall") {
        // Calls to the test's function are serialized, so its lambda can use plain locals even
        // when requests overlap.
        std::lock_guard lock(mutex_);
        body = multicall_(call["params"][0]);
      } else if (method == "aria2.getVersion") {
        // Looked up on each request, so a test may set versionAnswer after construction as long as
        // it does so before Connect.
        body = versionAnswer.empty() ? R"({"jsonrpc":"2.0","id":"1","result":{"version":"1.36.0"}})" : versionAnswer;
      } else if (method == "aria2.getGlobalOption") {
        body = R"({"jsonrpc":"2.0","id":"2","result":{"max-concurrent-downloads":"5"}})";
      } else {
        body = R"({"jsonrpc":"2.0","id":"3","result":{"numActive":"0","numWaiting":"0"}})";
      }
      response.set_content(body, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The handler uses members of this object, so the server is stopped and its thread joined before
  // they are destroyed.
  ~FakeDaemon() {
    server_.stop();
    thread_.join();
  }
  std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/jsonrpc"; }

  std::string versionAnswer;  // "" = aria2's usual

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  Multicall multicall_;
};

class Recorder : public FarmListener {
 public:
  // Outcomes are keyed by picture index, so the size of the map counts pictures, not callbacks; a
  // later outcome for the same picture replaces the earlier one. The lock allows callbacks from
  // another thread.
  void OnPictureEnded(const FarmOutcome& outcome) override {
    std::lock_guard lock(mutex_);
    outcomes[outcome.picture] = outcome;
  }
  void OnEndpointNote(const std::string&, const std::string&) override {}
  std::mutex mutex_;
  std::map<int, FarmOutcome> outcomes;
};

// Indices run from 0, and picture 0 is titled "p0" with the address ending in /p0.jpg. The folder
// is just text to compare paths with, because the fake daemon writes no files.
std::vector<FarmPicture> Pictures(int count, const std::string& folder = "/srv/pics") {
  std::vector<FarmPicture> pictures;
  for (int i = 0; i < count; ++i)
    pictures.push_back({i, "album", "p" + std::to_string(i), "http://pic.emu/p" + std::to_string(i) + ".jpg", "", folder});
  return pictures;
}

const FarmOptions kQuick{std::chrono::milliseconds(20), std::chrono::milliseconds(3000), 5000, 1024 * 1024};

// Follows on a thread of its own; a follow that does not end within a generous time is
// stopped and reported, so a fault fails the test instead of hanging it.
bool FollowEnds(Aria2Farm& farm, Recorder& recorder) {
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  std::thread follow([&] {
    farm.Follow(recorder);
    done.set_value();
  });
  // Taken before Stop, because after it the follow ends in any case and a hang could no longer be
  // told from success.
  const bool inTime = ended.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  farm.Stop();
  // The thread uses the promise, the farm and the recorder by reference, so it must be finished
  // before this returns.
  follow.join();
  return inTime;
}

TEST(Aria2HostileDaemon, ABatchAnsweredWronglyCountsAsNotAccepted) {
  // 200000 nested arrays are valid JSON in form, but code that recurses once per level, in parsing
  // or in freeing the result, could run out of stack.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Three pictures are handed over in each case. With a1, a1, a3 the repeated gid is refused and
  // two are taken. Four items for three calls match no known order, so nothing is taken. One item
  // for three calls counts for the first picture, and the other two fail. In the last case the
  // error object and the empty object fail, and the gid between them is taken.
  struct Case {
    const char* name;
    std::string answer;
    int accepted;
  } cases[] = {
      {"null", "null", 0},
      {"an array", "[1,2]", 0},
      {"a number", "42", 0},
      {"a text", "\"ok\"", 0},
      {"deep nesting", deep, 0},
      {"deep nesting inside the result", R"({"result":)" + deep + "}", 0},
      {"an error", R"({"error":{"code":1,"message":"boom"}})", 0},
      {"an error that is no object", R"({"error":[[[1]]]})", 0},
      {"a result that is no array", R"({"result":{"a":1}})", 0},
      {"one gid twice", R"({"result":[["00000000000000a1"],["00000000000000a1"],["00000000000000a3"]]})", 2},
      {"no gid", R"({"result":[[""],["../../x"],[7]]})", 0},
      {"more items than calls", R"({"result":[["1"],["2"],["3"],["4"]]})", 0},
      {"fewer items", R"({"result":[["00000000000000b1"]]})", 1},
      {"an item error", R"({"result":[{"code":1,"message":"no"},["00000000000000c2"],{}]})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDaemon daemon([&](const json&) { return c.answer; });
    Aria2Farm farm({{daemon.Endpoint(), ""}}, kQuick);
    Recorder recorder;
    // Connecting succeeds in each case because the fake daemon answers those calls properly; only
    // the multicall answer is odd.
    ASSERT_EQ(farm.Connect(recorder), 1);
    const FarmHandOff handed = farm.Hand(Pictures(3), recorder);
    EXPECT_EQ(handed.accepted, c.accepted);
    // Each picture not taken has ended as failed, saying so.
    EXPECT_EQ(static_cast<int>(recorder.outcomes.size()), 3 - c.accepted);
    for (const auto& [index, outcome] : recorder.outcomes) {
      EXPECT_EQ(outcome.status, FarmOutcome::Status::Failed);
      // rfind with position 0 tests for a prefix; what follows it may differ from case to case.
      EXPECT_EQ(outcome.error.rfind("not accepted by aria2", 0), 0u) << outcome.error;
    }
  }
}

// A daemon whose downloads all end at once, each as the test's table says.
std::string AnswerCalls(const json& calls, const std::function<json(const std::string& gid)>& status,
                        std::atomic<int>* gids) {
  // One item for each call, in the same order, since multicall results carry no ids and are
  // matched by position.
  json items = json::array();
  for (const json& call : calls) {
    const std::string method = call["methodName"];
    if (method == "aria2.addUri") {
      char gid[17];
      // Sixteen hex digits and the terminator fill the 17 bytes exactly. The counter is raised
      // first, so the first gid is 0000000000000001 and none is zero.
      std::snprintf(gid, sizeof gid, "%016x", ++*gids);
      items.push_back(json::array({gid}));
    } else if (method == "aria2.tellStatus") {
      // The gid is the first parameter because these farms have an empty secret; with one, the
      // token would stand there. A successful result is wrapped in an array of one element, while
      // the error below is a bare object.
      items.push_back(json::array({status(call["params"][0].get<std::string>())}));
    } else {
      items.push_back({{"code", 1}, {"message", "unknown"}});
    }
  }
  return json{{"jsonrpc", "2.0"}, {"id", "m"}, {"result", items}}.dump();
}

TEST(Aria2HostileDaemon, APictureIsSavedOnlyWhenItsFileIsInsideItsFolderAtItsSize) {
  // A finished download of 10 of 10 bytes, but without a file list. The cases add a file or spoil
  // one detail, so each failure has a single cause.
  const json ok = {{"status", "complete"}, {"totalLength", "10"}, {"completedLength", "10"}};
  auto with = [&ok](json files) {
    json status = ok;
    status["files"] = std::move(files);
    return status;
  };
  auto file = [](const std::string& path, const std::string& length = "10") {
    return json::array({{{"path", path}, {"length", length}}});
  };
  // The path must lie below the folder once ".." is resolved: "/srv/pics/../secret/p0.jpg" begins
  // with the right text yet is outside. "/srv/pics-other" shares the characters but not the
  // folder, so a plain prefix comparison is not enough. Sizes must agree as well: a file of 4
  // bytes, or 3 completed bytes, against a total of 10 is no saved picture.
  struct Case {
    const char* name;
    json status;
    bool saved;
  } cases[] = {
      {"inside", with(file("/srv/pics/p0.jpg")), true},
      {"inside a sub-folder", with(file("/srv/pics/album/p0.jpg")), true},
      {"a system file", with(file("/etc/passwd")), false},
      {"climbing out", with(file("/srv/pics/../secret/p0.jpg")), false},
      {"a sibling folder", with(file("/srv/pics-other/p0.jpg")), false},
      {"the folder itself", with(file("/srv/pics")), false},
      {"no files", ok, false},
      {"an empty file list", with(json::array()), false},
      {"no path", with(json::array({{{"length", "10"}}})), false},
      {"fewer bytes than announced", with(file("/srv/pics/p0.jpg", "4")), false},
      {"completed short", [&] {
         json s = with(file("/srv/pics/p0.jpg"));
         s["completedLength"] = "3";
         return s;
       }(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> gids{0};
    FakeDaemon daemon([&](const json& calls) {
      return AnswerCalls(calls, [&](const std::string&) { return c.status; }, &gids);
    });
    Aria2Farm farm({{daemon.Endpoint(), ""}}, kQuick);
    Recorder recorder;
    ASSERT_EQ(farm.Connect(recorder), 1);
    ASSERT_EQ(farm.Hand(Pictures(1), recorder).accepted, 1);
    // Asserted before the outcomes are read, since a follow that had to be stopped may have left
    // none.
    ASSERT_TRUE(FollowEnds(farm, recorder));
    ASSERT_EQ(recorder.outcomes.size(), 1u);
    const FarmOutcome& outcome = recorder.outcomes[0];
    EXPECT_EQ(outcome.status == FarmOutcome::Status::Saved, c.saved) << outcome.error;
    // A failed picture must give a reason and must not pass on the path the daemon claimed, so
    // that no caller opens a file outside the folder.
    if (!c.saved) {
      EXPECT_FALSE(outcome.error.empty());
      EXPECT_TRUE(outcome.path.empty());
    }
  }
}

TEST(Aria2HostileDaemon, ARepeatedGidEndsTheFollowInsteadOfWaitingForEver) {
  FakeDaemon daemon([](const json& calls) {
    json items = json::array();
    for (const json& call : calls) {
      // All three addUri calls get the same gid. The first picture keeps it and the other two are
      // refused, since one status could not be assigned to three pictures.
      if (call["methodName"] == "aria2.addUri") items.push_back(json::array({"00000000000000ee"}));
      else
        items.push_back(json::array({{{"status", "complete"},
                                      {"totalLength", "5"},
                                      {"completedLength", "5"},
                                      {"files", json::array({{{"path", "/srv/pics/p0.jpg"}, {"length", "5"}}})}}}));
    }
    return json{{"result", items}}.dump();
  });
  Aria2Farm farm({{daemon.Endpoint(), ""}}, kQuick);
  Recorder recorder;
  ASSERT_EQ(farm.Connect(recorder), 1);
  EXPECT_EQ(farm.Hand(Pictures(3), recorder).accepted, 1);
  ASSERT_TRUE(FollowEnds(farm, recorder)) << "the follow waited on for a download it could not tell apart";
  // Pictures 1 and 2 already failed during Hand, and picture 0 ends through Follow. Had the
  // duplicates been kept as pending, Follow would have waited on for them.
  ASSERT_EQ(recorder.outcomes.size(), 3u);
  EXPECT_EQ(recorder.outcomes[0].status, FarmOutcome::Status::Saved);
  EXPECT_EQ(recorder.outcomes[1].status, FarmOutcome::Status::Failed);
  EXPECT_EQ(recorder.outcomes[2].status, FarmOutcome::Status::Failed);
  EXPECT_TRUE(farm.Pending().empty());
}

TEST(Aria2HostileDaemon, AnAnswerPastTheBoundFailsTheCall) {
  FakeDaemon daemon([](const json&) { return std::string("null"); });
  // A well-formed answer, only far too large.
  daemon.versionAnswer = R"({"result":{"version":"1.36.0","pad":")" + std::string(20 * 1024 * 1024, 'x') + "\"}}";
  Aria2Farm farm({{daemon.Endpoint(), ""}}, kQuick);
  Recorder recorder;
  std::vector<std::string> errors;
  // The version check already fails, so no endpoint counts as connected and the multicall function
  // is never reached.
  EXPECT_EQ(farm.Connect(recorder, &errors), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("larger than 8 MB"), std::string::npos) << errors[0];
}

// ---- notifications ----

const char* kUpgrade = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: x\r\n\r\n";

// An unmasked text frame as a server sends it.
std::string TextFrame(const std::string& payload) {
  // 0x81 marks a final frame with the text opcode. The mask bit in the length byte that follows
  // stays clear, as servers do not mask.
  std::string frame = "\x81";
  // Lengths below 126 fit in one byte. 126 announces two length bytes and 127 eight, high byte
  // first in both cases: 300 becomes 01 2C, and 70000 ends in 01 11 70 after five zero bytes.
  if (payload.size() < 126) {
    frame += static_cast<char>(payload.size());
  } else if (payload.size() < 65536) {
    frame += static_cast<char>(126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xFF);
  } else {
    frame += static_cast<char>(127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((payload.size() >> shift) & 0xFF);
  }
  return frame + payload;
}

// Without padding the payload stays near 100 bytes and uses the short length form. Padding of 300
// moves it to the 16-bit form, and 70000 to the 64-bit one.
std::string Ended(const std::string& gid, size_t padding = 0) {
  return TextFrame(R"({"jsonrpc":"2.0","method":"aria2.onDownloadComplete","params":[{"gid":")" + gid + R"("}],"pad":")" +
                   std::string(padding, ' ') + "\"}");
}

// Reads until `want` gids arrived or the connection ends; the gids in order.
std::vector<std::string> ReadGids(Aria2Notices& notices, size_t want) {
  std::vector<std::string> gids;
  // Ends on enough gids, a closed connection, five seconds of silence or the spin limit, so a
  // reader that makes no progress cannot hang the test. ReadArrived adds to the list, which
  // therefore grows from one pass to the next.
  for (int spins = 0; spins < 100000 && gids.size() < want && notices.IsOpen(); ++spins) {
    pollfd entry{notices.Fd(), POLLIN, 0};
    if (::poll(&entry, 1, 5000) <= 0) break;
    notices.ReadArrived(&gids);
  }
  return gids;
}

TEST(Aria2HostileNotices, ABurstOfFramesOfEverySizeArrivesWholeAndInOrder) {
  // Small frames, 16-bit and 64-bit lengths, a ping between them: cut across reads anywhere.
  std::string burst = kUpgrade;
  std::vector<std::string> expected;
  for (int i = 0; i < 30000; ++i) {
    const std::string gid = std::to_string(i);
    // Every thousandth frame is padded by 70000 bytes, and of the others each multiple of 7 by
    // 300. Frame 0 is a large one, so the 64-bit length comes directly after the handshake.
    burst += Ended(gid, i % 1000 == 0 ? 70000 : i % 7 == 0 ? 300 : 0);
    // A ping with the two-byte payload "hi". It must be consumed without producing a gid and
    // without shifting the frames behind it.
    if (i % 5000 == 0) burst += std::string("\x89\x02hi", 4);
    expected.push_back(gid);
  }
  test::RawReply reply;
  reply.bytes = burst;
  reply.hold = true;
  test::RawServer server([&](const test::RawRequest&) { return reply; });
  Aria2Notices notices;
  ASSERT_TRUE(notices.Open(server.Base() + "/jsonrpc", 5000));
  // Comparing whole lists shows loss, repetition and wrong order alike.
  EXPECT_EQ(ReadGids(notices, expected.size()), expected);
  EXPECT_TRUE(notices.IsOpen());
  server.Stop();
}

TEST(Aria2HostileNotices, AHandshakeDribbledOutGetsOneDeadline) {
  // The whole answer would take seconds at a byte every 100 ms; the opening may take one.
  test::RawReply reply;
  // The handshake is 102 bytes, so at a byte every 100 ms it needs about ten seconds, against the
  // one second allowed. A limit that started again with each byte received would never run out.
  reply.trickle = kUpgrade;
  reply.hold = true;
  test::RawServer server([&](const test::RawRequest&) { return reply; });
  Aria2Notices notices;
  EXPECT_FALSE(notices.Open(server.Base() + "/jsonrpc", 1000));
  EXPECT_FALSE(notices.IsOpen());
  server.Stop();
}

TEST(Aria2HostileNotices, AnEndlessFloodLetsEachReadReturn) {
  // A stand-in that answers the handshake and then sends notifications without end.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // The bind used port 0, so the system chose the port; it is read back here for the address
  // opened below. The socket already listens, so Open cannot arrive before the flood thread is
  // ready.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    char head[4096];
    (void)::recv(client, head, sizeof head, 0);
    std::string block = kUpgrade;
    std::string frames;
    // 2000 frames of 102 bytes make 204000 bytes a block, so the client keeps finding more data
    // waiting.
    for (int i = 0; i < 2000; ++i) frames += Ended("00000000000000aa");
    // At most 64 MB: far more than the reads below may take, and a fault stays affordable.
    size_t sent = 0;
    for (bool first = true; !stop.load() && sent < (64u << 20); first = false) {
      // The first block carries the handshake and notifications together, so bytes read past the
      // end of the header have to be kept as frames.
      const std::string& bytes = first ? block.append(frames) : frames;
      // MSG_NOSIGNAL turns a connection closed by the reader into an error return; otherwise
      // SIGPIPE would end the whole test program.
      if (::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) <= 0) break;
      sent += bytes.size();
    }
    while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(client);
  });
  Aria2Notices notices;
  ASSERT_TRUE(notices.Open("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/jsonrpc", 5000));
  // Several reads, each of which must come back while the flood goes on.
  std::promise<size_t> done;
  std::future<size_t> reads = done.get_future();
  std::thread reader([&] {
    size_t count = 0;
    std::vector<std::string> gids;
    for (int i = 0; i < 20; ++i) {
      pollfd entry{notices.Fd(), POLLIN, 0};
      // Leaving early keeps the count below 20, so a timeout or a lost connection fails the final
      // check too.
      if (::poll(&entry, 1, 5000) <= 0 || !notices.ReadArrived(&gids)) break;
      gids.clear();
      ++count;
    }
    done.set_value(count);
  });
  const bool returned = reads.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // The stop makes the flood thread close its side, which also frees a reader still caught in a
  // read. The reader is joined before Close because it uses notices.
  stop = true;
  reader.join();
  notices.Close();  // a send blocked on the full socket ends
  flood.join();
  ::close(listener);
  EXPECT_TRUE(returned) << "a read kept reading while the daemon kept sending";
  EXPECT_EQ(reads.get(), 20u);
}

// A stop (the first Ctrl-C) ends a call to a daemon that never answers, not its time limit.
TEST(JsonRpcStopTest, AStopEndsACallToASilentDaemon) {
  test::RawServer silent([](const test::RawRequest&) { return test::RawReply{"", true}; });
  std::thread stopper([&] {
    // Waits up to 30 seconds for the request to arrive, so that the stop meets a call under way
    // and not one that has yet to begin. The pause after it gives the client time to settle into
    // waiting for the answer.
    for (int i = 0; i < 6000 && silent.RequestCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    StopPageRequests(true);
  });
  const auto start = std::chrono::steady_clock::now();
  JsonRpcClient client(silent.Base() + "/jsonrpc");
  std::string error;
  EXPECT_FALSE(client.Call("aria2.getVersion", json::array(), &error));
  stopper.join();
  // The stop flag is process-wide. It is cleared after the join, when the other thread can no
  // longer set it, or requests of later tests would be stopped too.
  StopPageRequests(false);
  EXPECT_EQ(error, "stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // not the minute
}

}  // namespace
}  // namespace moque
