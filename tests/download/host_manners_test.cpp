// Hosts that refuse (429, 503) are waited out and asked less, and a broken transfer goes on
// where it broke: the engine against a server whose every answer the test scripts. One
// second of a host's wait lasts a few milliseconds here, so no case waits for real time.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/download_engine.h"
#include "http/http_client.h"
#include "support/raw_server.h"
#include "support/temp_folder.h"

namespace moque::test {
namespace {

std::string Sha256Hex(const std::string& bytes) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    static const char* digits = "0123456789abcdef";
    hex += digits[sum[i] >> 4];
    hex += digits[sum[i] & 15];
  }
  return hex;
}

using download::DownloadEngine;
using download::PictureJob;
using download::PictureOutcome;
using download::RunOptions;
using Status = PictureOutcome::Status;

std::string Picture(const std::string& seed, size_t size = 40000) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((seed.size() * 131 + i * 31 + (i >> 8)) & 0xFF);
  return bytes;
}

// The request's path, from its request line.
std::string PathOf(const RawRequest& request) {
  const std::string line = request.RequestLine();
  const size_t start = line.find(' ') + 1;
  return line.substr(start, line.find(' ', start) - start);
}

class WaitStates : public download::EngineListener {
 public:
  void OnRowState(const PictureJob&, RowState state) override {
    std::lock_guard lock(mutex);
    if (state.kind() == RowState::Kind::Waiting) ++waiting;
    longestWait = std::max(longestWait, state.waitSeconds());
    changed.notify_all();
  }
  bool WaitForWaiting(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return waiting >= count; });
  }
  // A row shows a wait of at least this many seconds.
  bool WaitForWaitOf(int seconds) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return longestWait >= seconds; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  int longestWait = 0;
};

class HostMannersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetHttpLimits();
    HttpLimits limits = saved_;
    limits.waitSecondMs = 5;
    SetHttpLimits(limits);
    HostPaces::Shared().Forget();
    options.saveFolder = temp.Path().string();
    options.userFolder = "owner";
    engine.AddListener(states);
  }
  void TearDown() override {
    engine.Stop();
    engine.WaitIdle(30000);
    engine.RemoveListener(states);
    SetHttpLimits(saved_);
    HostPaces::Shared().Forget();
    SetHostWaitNotice(nullptr);
    CloseIdleConnections();
  }
  PictureJob Job(const std::string& path, int row = 0) { return {row, "Trip", "t", server.Base() + path, ""}; }
  void SetSecondMs(long ms) {
    HttpLimits limits = GetHttpLimits();
    limits.waitSecondMs = ms;
    SetHttpLimits(limits);
  }
  std::vector<RawRequest> RequestsFor(const std::string& path) {
    std::vector<RawRequest> found;
    for (const RawRequest& r : server.Requests())
      if (PathOf(r) == path) found.push_back(r);
    return found;
  }
  std::vector<std::string> AlbumFiles() {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path() / "owner" / "Trip", ignored))
      names.push_back(entry.path().filename().string());
    return names;
  }

  TempFolder temp;
  RawServer server;
  DownloadEngine engine;
  RunOptions options;
  WaitStates states;
  HttpLimits saved_;
};

std::string HttpDate(long secondsFromNow) {
  const time_t when = ::time(nullptr) + secondsFromNow;
  tm parts{};
  gmtime_r(&when, &parts);
  char text[64];
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

TEST(RetryAfter, SecondsAndDatesAreRead) {
  const long long now = ::time(nullptr);
  struct Case {
    std::string value;
    long seconds;
  } cases[] = {
      {"120", 120}, {" 7 ", 7}, {"0", 0}, {"99999999", 86400}, {HttpDate(90), 90},
      {HttpDate(-30), 0}, {"", -1}, {"soon", -1}, {"-5", -1},
  };
  for (const Case& c : cases) {
    // A date is read to the second: the clock may tick between making and reading it.
    const long got = RetryAfterSeconds(c.value, now);
    if (c.seconds > 0 && c.value.find(',') != std::string::npos) {
      EXPECT_NEAR(got, c.seconds, 1) << c.value;
    } else {
      EXPECT_EQ(got, c.seconds) << c.value;
    }
  }
}

TEST(RetryAfter, WaitsFollowTheHostAndStopAtTheCap) {
  RefusalWaits waits(10);
  EXPECT_EQ(waits.Next(-1, 300), 300);   // nothing asked: the host's pace
  EXPECT_EQ(waits.Next(2, 300), 2000);   // asked: what it asks
  EXPECT_EQ(waits.Next(0, 300), 1000);   // asked for none: a second all the same
  const long long rest = 10000 - 300 - 2000 - 1000;
  EXPECT_EQ(waits.Next(3600), rest);  // cut to what the cap leaves
  EXPECT_EQ(waits.Next(1), -1);
  EXPECT_EQ(waits.GiveUp(429).Text(), "HTTP 429 Too Many Requests: still refused after 10 s");
  EXPECT_EQ(RefusalWaits(0).GiveUp(503).Text(), "HTTP 503 Service Unavailable: still refused after 0 s");
}

TEST(RetryAfter, RatesAreReadAsUsersWriteThem) {
  struct Case {
    std::string text;
    long long rate;  // 0: refused
  } cases[] = {{"500K", 512000}, {"2M", 2097152}, {"2m", 2097152}, {"1.5M", 1572864}, {"1000", 1000},
               {"1G", 1073741824}, {"0", 0}, {"", 0}, {"K", 0}, {"2MB", 0}, {"-1M", 0}, {"1.2.3K", 0}};
  for (const Case& c : cases) {
    long long rate = 0;
    EXPECT_EQ(ParseRate(c.text, &rate), c.rate != 0) << c.text;
    if (c.rate != 0) {
      EXPECT_EQ(rate, c.rate) << c.text;
    }
  }
}

// Refusals, then the picture: every kind of refusal is waited out and costs no attempt.
TEST_F(HostMannersTest, RefusalsAreWaitedOutWithoutUsingAttempts) {
  const std::string picture = Picture("p");
  struct Case {
    std::string name;
    std::string refusal;  // status line and header lines
  } cases[] = {
      {"/seconds.jpg", "429 Too Many Requests\r\nRetry-After: 1"},
      {"/date.jpg", "429 Too Many Requests\r\nRetry-After: " + HttpDate(2)},
      {"/busy.jpg", "503 Service Unavailable"},
  };
  std::mutex mutex;
  std::map<std::string, int> seen;
  server.SetHandler([&](const RawRequest& request) {
    const std::string path = PathOf(request);
    int count = 0;
    {
      std::lock_guard lock(mutex);
      count = ++seen[path];
    }
    for (const Case& c : cases) {
      if (c.name != path || count > 4) continue;  // four refusals: more than the three attempts
      const size_t end = c.refusal.find("\r\n");
      const std::string status = c.refusal.substr(0, end);
      const std::string lines = end == std::string::npos ? "" : c.refusal.substr(end + 2) + "\r\n";
      return Answer("<html>busy</html>", "Content-Type: text/html\r\n" + lines, status);
    }
    return Answer(picture, "Content-Type: image/jpeg\r\n");
  });
  std::vector<std::string> notices;
  SetHostWaitNotice([&](const std::string& host, long seconds) {
    std::lock_guard lock(mutex);
    notices.push_back(host + " " + std::to_string(seconds));
  });
  for (const Case& c : cases) {
    // Each case as a host of its own: the refusals of the one before would slow it.
    HostPaces::Shared().Forget();
    const PictureOutcome outcome = engine.SavePicture(Job(c.name), options);
    EXPECT_EQ(outcome.status, Status::Saved) << c.name << ": " << outcome.reason.Text();
    EXPECT_EQ(RequestsFor(c.name).size(), 5u) << c.name;
    EXPECT_EQ(ReadWholeFile(outcome.path), picture) << c.name;
  }
  // Once for the host, with the first wait it asked for.
  EXPECT_EQ(notices, std::vector<std::string>{"127.0.0.1:" + std::to_string(server.Port()) + " 1"});
}

TEST_F(HostMannersTest, AHostThatNeverStopsRefusingFailsTheTaskAtTheCap) {
  server.SetHandler([](const RawRequest&) { return Answer("", "Retry-After: 2\r\n", "429 Too Many Requests"); });
  options.maxWaitSeconds = 5;
  const PictureOutcome outcome = engine.SavePicture(Job("/never.jpg"), options);
  EXPECT_EQ(outcome.status, Status::Failed);
  EXPECT_EQ(outcome.reason.Text(), "HTTP 429 Too Many Requests: still refused after 5 s");
  EXPECT_EQ(server.RequestCount(), 4);  // after 2 s, 4 s and the last second the cap leaves
  EXPECT_TRUE(AlbumFiles().empty());
}

// The longest wait is for the host: once it has refused that long, its other pictures fail
// at once with the same reason instead of each waiting it out again.
TEST_F(HostMannersTest, AHostRefusedPastTheLongestWaitFailsItsOtherPicturesAtOnce) {
  server.SetHandler([](const RawRequest&) { return Answer("", "", "503 Service Unavailable"); });
  struct Ends : download::EngineListener {
    void OnPictureEnded(const PictureOutcome& outcome) override {
      std::lock_guard lock(mutex);
      reasons.push_back(outcome.reason.Text());
    }
    std::mutex mutex;
    std::vector<std::string> reasons;
  } ends;
  engine.AddListener(ends);
  options.maxWaitSeconds = 4;
  options.taskCount = 4;
  std::vector<PictureJob> jobs;
  for (int i = 0; i < 12; ++i) jobs.push_back(Job("/r/" + std::to_string(i) + ".jpg", i));
  EXPECT_TRUE(engine.RunQueue(jobs, options));
  engine.RemoveListener(ends);
  ASSERT_EQ(ends.reasons.size(), 12u);
  for (const std::string& reason : ends.reasons) EXPECT_EQ(reason, "HTTP 503 Service Unavailable: still refused after 4 s");
  // Each picture waiting on its own would have asked four times: 48 requests.
  EXPECT_LE(server.RequestCount(), 20);
  EXPECT_TRUE(AlbumFiles().empty());
}

TEST_F(HostMannersTest, AStopEndsAWaitAtOnce) {
  HttpLimits limits = GetHttpLimits();
  limits.waitSecondMs = 1000;  // a wait of ten minutes, unless the stop ends it
  SetHttpLimits(limits);
  server.SetHandler([](const RawRequest&) { return Answer("", "Retry-After: 600\r\n", "503 Service Unavailable"); });
  std::thread stopper([&] {
    states.WaitForWaiting(2);  // the row's first waiting mark, then the one of the refusal
    engine.Stop();
  });
  const PictureOutcome outcome = engine.SavePicture(Job("/wait.jpg"), options);
  stopper.join();
  EXPECT_EQ(outcome.status, Status::Failed);
  EXPECT_EQ(outcome.reason.kind, FailureReason::Kind::Stopped);
  EXPECT_EQ(server.RequestCount(), 1);
}

// A host that refuses more than two requests at once: the run converges on what it
// accepts, and --per-host keeps to a cap from the start.
TEST_F(HostMannersTest, ConnectionsToAHostFollowWhatItAccepts) {
  const std::string picture = Picture("c", 5000);
  std::atomic<int> inFlight{0}, most{0}, refused{0}, allowed{2}, served{0};
  std::mutex mutex;
  std::condition_variable changed;
  server.SetKeepAlive(true);
  server.SetHandler([&](const RawRequest&) {
    const int now = ++inFlight;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    {
      // The run's first requests are held until three are in at once, so the host sees
      // more than it takes however the tasks happen to start.
      std::unique_lock lock(mutex);
      changed.notify_all();
      if (++served <= 3) changed.wait_for(lock, std::chrono::seconds(30), [&] { return most.load() >= 3; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --inFlight;
    if (now > allowed) {
      ++refused;
      return Answer("", "Retry-After: 1\r\n", "429 Too Many Requests");
    }
    return Answer(picture, "Content-Type: image/jpeg\r\n");
  });
  std::vector<PictureJob> jobs;
  for (int i = 0; i < 24; ++i) jobs.push_back(Job("/c/" + std::to_string(i) + ".jpg", i));
  options.taskCount = 8;
  EXPECT_TRUE(engine.RunQueue(jobs, options));
  EXPECT_EQ(AlbumFiles().size(), 24u);
  EXPECT_GT(refused.load(), 0);
  // Halved at each refusal, the run soon stops asking for more than the host takes.
  EXPECT_LT(refused.load(), 24);

  std::filesystem::remove_all(temp.Path() / "owner");
  served = 100;  // nothing held
  most = 0;
  refused = 0;
  allowed = 100;
  options.perHost = 3;
  EXPECT_TRUE(engine.RunQueue(jobs, options));
  EXPECT_EQ(AlbumFiles().size(), 24u);
  EXPECT_LE(most.load(), 3);
  EXPECT_EQ(refused.load(), 0);
}

// A host that accepts one request every `spacing` and refuses the rest at once, as nginx's
// limit_req does, telling its limits in the header lines the case says.
class SpacingLimiter {
 public:
  enum class Tells { Nothing, RetryAfter, XRateLimit, RateLimit };
  SpacingLimiter(std::chrono::milliseconds spacing, Tells tells) : spacing_(spacing), tells_(tells) {}
  RawReply Answer(const std::string& picture) {
    bool accepted = true;
    {
      std::lock_guard lock(mutex_);
      const auto now = std::chrono::steady_clock::now();
      accepted = !limiting || !any_ || now - last_ >= spacing_;
      if (accepted) {
        last_ = now;
        any_ = true;
      }
    }
    std::string lines;
    switch (tells_) {
      case Tells::Nothing: break;
      case Tells::RetryAfter: lines = accepted ? "" : "Retry-After: 1\r\n"; break;
      case Tells::XRateLimit: lines = "X-RateLimit-Limit: 1\r\nX-RateLimit-Remaining: 0\r\nX-RateLimit-Reset: 1\r\n"; break;
      case Tells::RateLimit: lines = "RateLimit-Policy: 1;w=1\r\nRateLimit: limit=1, remaining=0, reset=1\r\n"; break;
    }
    if (!accepted) {
      ++refused;
      return moque::test::Answer("<html>busy</html>", "Content-Type: text/html\r\n" + lines, "429 Too Many Requests");
    }
    ++served;
    return moque::test::Answer(picture, "Content-Type: image/jpeg\r\n" + lines);
  }
  std::atomic<int> refused{0}, served{0};
  std::atomic<bool> limiting{true};

 private:
  std::mutex mutex_;
  std::chrono::milliseconds spacing_;
  Tells tells_;
  std::chrono::steady_clock::time_point last_;
  bool any_ = false;
};

// One second of the host's time lasts 20 ms here and the host accepts one request a second:
// every picture is saved, with few refusals (at most those of the first requests, sent before
// any answer told a limit, when the host tells it).
TEST_F(HostMannersTest, HostsThatLimitTheSpacingOfRequestsAreAskedAtTheirPace) {
  SetSecondMs(20);
  using Tells = SpacingLimiter::Tells;
  struct Case {
    const char* name;
    Tells tells;
    int mostRefused;
  } cases[] = {
      // Bounds for a busy machine, whose delays are large beside 20 ms; a run that kept no pace
      // is refused hundreds of times.
      {"no header", Tells::Nothing, 20},
      {"Retry-After", Tells::RetryAfter, 20},
      {"X-RateLimit", Tells::XRateLimit, 12},
      {"RateLimit", Tells::RateLimit, 12},
  };
  const std::string picture = Picture("s", 2000);
  for (const Case& c : cases) {
    HostPaces::Shared().Forget();
    SpacingLimiter limiter(std::chrono::milliseconds(20), c.tells);
    server.SetHandler([&](const RawRequest&) { return limiter.Answer(picture); });
    std::vector<PictureJob> jobs;
    for (int i = 0; i < 24; ++i) jobs.push_back(Job("/s/" + std::to_string(i) + ".jpg", i));
    std::filesystem::remove_all(temp.Path() / "owner");
    EXPECT_TRUE(engine.RunQueue(jobs, options)) << c.name;
    EXPECT_EQ(AlbumFiles().size(), 24u) << c.name;
    EXPECT_EQ(limiter.served.load(), 24) << c.name;
    EXPECT_LE(limiter.refused.load(), c.mostRefused) << c.name;
  }
}

// The pace is the host's own: a host beside it that never refuses is never slowed.
TEST_F(HostMannersTest, TwoHostsArePacedApart) {
  SetSecondMs(20);
  RawServer other;
  const std::string picture = Picture("t", 2000);
  SpacingLimiter limiter(std::chrono::milliseconds(100), SpacingLimiter::Tells::Nothing);
  server.SetHandler([&](const RawRequest&) { return limiter.Answer(picture); });
  other.SetHandler([&](const RawRequest&) { return Answer(picture, "Content-Type: image/jpeg\r\n"); });
  std::vector<PictureJob> jobs;
  for (int i = 0; i < 8; ++i) {
    jobs.push_back(Job("/a/" + std::to_string(i) + ".jpg", 2 * i));
    jobs.push_back({2 * i + 1, "Trip", "t", other.Base() + "/b/" + std::to_string(i) + ".jpg", ""});
  }
  EXPECT_TRUE(engine.RunQueue(jobs, options));
  EXPECT_EQ(AlbumFiles().size(), 16u);
  EXPECT_GT(limiter.refused.load(), 0);
  EXPECT_GT(HostPaces::Shared().IntervalUs(HostOfAddress(server.Base())), 0);
  EXPECT_EQ(HostPaces::Shared().IntervalUs(HostOfAddress(other.Base())), 0);
  EXPECT_EQ(other.RequestCount(), 8);
}

// A host that stops refusing is asked at full speed again once its refusals are old (a
// minute of its time, 300 ms here), and its pace is gone.
TEST_F(HostMannersTest, APaceRecoversWhenTheHostStopsRefusing) {
  const std::string picture = Picture("r", 2000);
  SpacingLimiter limiter(std::chrono::milliseconds(20), SpacingLimiter::Tells::Nothing);
  server.SetHandler([&](const RawRequest&) { return limiter.Answer(picture); });
  const std::string host = HostOfAddress(server.Base());
  std::vector<PictureJob> jobs;
  for (int i = 0; i < 20; ++i) jobs.push_back(Job("/r/" + std::to_string(i) + ".jpg", i));
  EXPECT_TRUE(engine.RunQueue(jobs, options));
  ASSERT_GT(limiter.refused.load(), 0);
  ASSERT_GT(HostPaces::Shared().IntervalUs(host), 0);

  limiter.limiting = false;
  const int refusedBefore = limiter.refused.load();
  jobs.clear();
  for (int i = 0; i < 60; ++i) jobs.push_back(Job("/q/" + std::to_string(i) + ".jpg", i));
  EXPECT_TRUE(engine.RunQueue(jobs, options));
  EXPECT_EQ(limiter.refused.load(), refusedBefore);
  EXPECT_EQ(HostPaces::Shared().IntervalUs(host), 0);
}

// A host whose policy allows one request in ten minutes: the second picture waits, its row
// says how long, and a stop ends the wait at once.
TEST_F(HostMannersTest, AStopEndsAPacedWaitAtOnce) {
  SetSecondMs(1000);
  const std::string picture = Picture("w", 2000);
  server.SetHandler([&](const RawRequest&) {
    return Answer(picture, "Content-Type: image/jpeg\r\nRateLimit-Policy: 1;w=600\r\n");
  });
  struct Outcomes : download::EngineListener {
    std::mutex mutex;
    std::vector<PictureOutcome> all;
    void OnPictureEnded(const PictureOutcome& outcome) override {
      std::lock_guard lock(mutex);
      all.push_back(outcome);
    }
  } ended;
  engine.AddListener(ended);
  std::thread stopper([&] {
    EXPECT_TRUE(states.WaitForWaitOf(500));
    engine.Stop();
  });
  options.taskCount = 1;
  EXPECT_FALSE(engine.RunQueue({Job("/w/1.jpg", 0), Job("/w/2.jpg", 1)}, options));
  stopper.join();
  EXPECT_TRUE(engine.WaitIdle(30000));
  engine.RemoveListener(ended);
  EXPECT_EQ(server.RequestCount(), 1);
  ASSERT_EQ(ended.all.size(), 2u);
  EXPECT_EQ(ended.all[0].status, Status::Saved);
  EXPECT_EQ(ended.all[1].status, Status::Failed);
  EXPECT_EQ(ended.all[1].reason.kind, FailureReason::Kind::Stopped);
}

// A transfer cut at half: resumed when ranges were offered, else fetched again; the file
// holds the picture byte for byte, and no partial file ever has the picture's name.
TEST_F(HostMannersTest, ABrokenTransferGoesOnWhereItBrokeWhenTheServerAllows) {
  const std::string first = Picture("first"), changed = Picture("changed version");
  struct Case {
    std::string name;
    bool ranges;
    bool changes;  // the picture is another one (another ETag) on the second request
    std::string rangeAsked;
    std::string ifRange;
    std::string saved;
  } cases[] = {
      {"/ranges.jpg", true, false, "bytes=20000-", "\"v1\"", first},
      {"/plain.jpg", false, false, "", "", first},
      {"/changed.jpg", true, true, "bytes=20000-", "\"v1\"", changed},
  };
  std::mutex mutex;
  std::map<std::string, int> seen;
  server.SetHandler([&](const RawRequest& request) {
    const std::string path = PathOf(request);
    int count = 0;
    {
      std::lock_guard lock(mutex);
      count = ++seen[path];
    }
    for (const Case& c : cases) {
      if (c.name != path) continue;
      const std::string& body = c.changes && count > 1 ? changed : first;
      const std::string tag = c.changes && count > 1 ? "\"v2\"" : "\"v1\"";
      const std::string lines = "Content-Type: image/jpeg\r\nETag: " + tag + "\r\n" +
                                (c.ranges ? "Accept-Ranges: bytes\r\n" : "");
      if (count == 1) {
        // Half the picture, then the connection ends.
        return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + lines +
                            "\r\n" + body.substr(0, body.size() / 2),
                        false, true};
      }
      const std::string range = request.Header("Range");
      if (c.ranges && !range.empty() && request.Header("If-Range") == tag) {
        const size_t from = std::stoul(range.substr(6));
        return Answer(body.substr(from),
                      lines + "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
                          "/" + std::to_string(body.size()) + "\r\n",
                      "206 Partial Content");
      }
      return Answer(body, lines);
    }
    return Answer("", "", "404 Not Found");
  });
  // The digests are made for a listener that wants them (the archive's recorder).
  struct DigestWanted : download::EngineListener {
    bool WantsDigests() const override { return true; }
  } wantsDigests;
  engine.AddListener(wantsDigests);
  for (const Case& c : cases) {
    const PictureOutcome outcome = engine.SavePicture(Job(c.name), options);
    ASSERT_EQ(outcome.status, Status::Saved) << c.name << ": " << outcome.reason.Text();
    EXPECT_EQ(ReadWholeFile(outcome.path), c.saved) << c.name;
    // The digest covers the whole picture, the bytes kept from the broken transfer included.
    EXPECT_EQ(outcome.sha256, Sha256Hex(c.saved)) << c.name;
    const std::vector<RawRequest> requests = RequestsFor(c.name);
    ASSERT_EQ(requests.size(), 2u) << c.name;
    EXPECT_EQ(requests[0].Header("Range"), "") << c.name;
    EXPECT_EQ(requests[1].Header("Range"), c.rangeAsked) << c.name;
    EXPECT_EQ(requests[1].Header("If-Range"), c.ifRange) << c.name;
  }
  engine.RemoveListener(wantsDigests);
}

// A 206 is taken only as the rest that was asked for: from where the file ends to the length
// the first answer announced, of the same version. Any other part, and a 416, start the
// picture over, so the name is only ever given to the whole picture.
TEST_F(HostMannersTest, APartOtherThanTheRestAskedForStartsThePictureOver) {
  const std::string picture = Picture("whole", 2000), other = Picture("another version", 3000);
  auto part = [](const std::string& bytes, const std::string& range, const std::string& tag = "\"v1\"") {
    return Answer(bytes, "Content-Type: image/jpeg\r\nETag: " + tag + "\r\nContent-Range: bytes " + range + "\r\n",
                  "206 Partial Content");
  };
  struct Case {
    std::string name;
    bool firstIsPart;  // the very first answer, to a request without Range, is a 206
    RawReply resumed;  // the answer to the resume
  } cases[] = {
      {"/unasked.jpg", true, {}},
      {"/longer.jpg", false, part(other.substr(1000), "1000-2999/3000")},
      {"/shorter.jpg", false, part(other.substr(1000, 500), "1000-1499/1500")},
      {"/star.jpg", false, part(picture.substr(1000, 500), "1000-1499/*")},
      {"/huge.jpg", false, part(picture.substr(1000, 500), "1000-1499/99999999999")},
      {"/elsewhere.jpg", false, part(picture.substr(900), "900-1999/2000")},
      {"/newversion.jpg", false, part(other.substr(1000, 1000), "1000-1999/2000", "\"v2\"")},
      {"/refused.jpg", false, Answer("", "", "416 Range Not Satisfiable")},
  };
  std::mutex mutex;
  std::map<std::string, int> seen;
  server.SetHandler([&](const RawRequest& request) {
    const std::string path = PathOf(request);
    int count = 0;
    {
      std::lock_guard lock(mutex);
      count = ++seen[path];
    }
    const std::string lines = "Content-Type: image/jpeg\r\nETag: \"v1\"\r\nAccept-Ranges: bytes\r\n";
    for (const Case& c : cases) {
      if (c.name != path) continue;
      if (!request.Header("Range").empty()) return c.resumed;
      if (count == 1 && c.firstIsPart) return part(picture.substr(0, 1000), "0-999/2000");
      if (count == 1)
        return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n" + lines + "\r\n" + picture.substr(0, 1000),
                        false, true};
      return Answer(picture, lines);
    }
    return Answer("", "", "404 Not Found");
  });
  for (const Case& c : cases) {
    const PictureOutcome outcome = engine.SavePicture(Job(c.name), options);
    ASSERT_EQ(outcome.status, Status::Saved) << c.name << ": " << outcome.reason.Text();
    EXPECT_EQ(outcome.size, 2000) << c.name;
    EXPECT_TRUE(ReadWholeFile(outcome.path) == picture) << c.name;
    const std::vector<RawRequest> requests = RequestsFor(c.name);
    ASSERT_FALSE(requests.empty()) << c.name;
    EXPECT_EQ(requests.back().Header("Range"), "") << c.name;
  }
}

TEST_F(HostMannersTest, APictureThatKeepsBreakingLeavesNoFileUnderItsName) {
  const std::string body = Picture("b");
  server.SetHandler([&](const RawRequest& request) {
    const std::string range = request.Header("Range");
    const size_t from = range.empty() ? 0 : std::stoul(range.substr(6));
    const std::string head = from == 0 ? "200 OK" : "206 Partial Content";
    // A tenth of what is asked for each time, then the connection ends.
    return RawReply{"HTTP/1.1 " + head + "\r\nContent-Length: " + std::to_string(body.size() - from) +
                        "\r\nAccept-Ranges: bytes\r\nLast-Modified: Mon, 07 Dec 2026 10:00:00 GMT\r\n" +
                        (from ? "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
                                    "/" + std::to_string(body.size()) + "\r\n"
                              : "") +
                        "\r\n" + body.substr(from, 4000),
                    false, true};
  });
  const PictureOutcome outcome = engine.SavePicture(Job("/breaks.jpg"), options);
  EXPECT_EQ(outcome.status, Status::Failed);
  EXPECT_TRUE(AlbumFiles().empty());
  const std::vector<RawRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].Header("Range"), "bytes=8000-");
  EXPECT_EQ(requests[2].Header("If-Range"), "Mon, 07 Dec 2026 10:00:00 GMT");
}

}  // namespace
}  // namespace moque::test
