// `--kind web` end to end: the emulator's pages listed, read and downloaded by the program.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "cli/cli_harness.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Runs the program with "--kind web" and checks its JSON lines, messages, saved files and the
// requests that reached the server. Pages with fixed content come from the fixture's emulator
// under kSite, through fixture_.Run. Tests that need odd titles, refusals or a request limit start
// their own httplib server on loopback and launch CliProcess with the fixture's environment. Those
// follow one order: bind to get the port, serve on a thread, wait for the program, stop the
// server, join the thread, and then check the results.
const std::string kSite = std::string("http://") + emulator::kWebHost;

// Turns this file's GBK literals into the UTF-8 the program writes. GBK has traditional characters
// too, so the Big5 page's texts can be written the same way.
std::string U8(const char* gbk) { return GbkToUtf8(gbk); }

class CliWebTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.Ready()); }
  CliFixture fixture_;
};

TEST_F(CliWebTest, AlbumsOfAPageByKeyOrNumber) {
  // The key and the number select the same kind, so both rounds expect identical lines.
  for (const char* kind : {"web", "7"}) {
    CliResult result = fixture_.Run({"albums", "--kind", kind, "--user", kSite + "/gallery/", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<json> lines = result.Json();
    // One owner line and four entries after it. This is an ASSERT because the lines are indexed
    // below.
    ASSERT_EQ(lines.size(), 5u) << result.out;
    EXPECT_EQ(lines[0], json({{"type", "owner"}, {"name", emulator::kWebHost}}));
    // ordered_json compares members in sequence, so this fixes the order of the fields as well as
    // their values.
    EXPECT_EQ(lines[1], json({{"type", "album"}, {"id", 1}, {"name", "Summer & Sea"}, {"count", 3},
                              {"address", kSite + "/gallery/"}}));
    EXPECT_EQ(lines[4]["address"], kSite + "/gallery/boats/");
    // A count that isn't known is still written, as null, so a reader can tell it from an empty
    // album's 0.
    EXPECT_TRUE(lines[4]["count"].is_null());
  }
  // The page's own encoding (GBK by <meta>) gives its title.
  CliResult gbk = fixture_.Run({"albums", "--kind", "web", "--user", kSite + "/cn/gbk.html", "--json"});
  EXPECT_EQ(gbk.Json().at(1)["name"], U8("风景相册"));
  // The address is remembered as typed.
  EXPECT_NE(ReadWholeFile((fixture_.Folder() / "config.ini").string()).find("@" + kSite + "/cn/gbk.html|7"),
            std::string::npos);
}

TEST_F(CliWebTest, PhotosOfABig5Page) {
  CliResult result =
      fixture_.Run({"photos", "--kind", "web", "--user", kSite + "/tw/big5.html", "--albums", "1", "--json"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<json> lines = result.Json();
  ASSERT_FALSE(lines.empty()) << result.err;
  // The picture's name is percent-encoded from its UTF-8 bytes, three for each of the two
  // characters, whatever the page's own encoding.
  EXPECT_EQ(lines.back(), json({{"type", "photo"}, {"id", 1}, {"title", U8("臺北夜景")}, {"album", U8("風景相簿")},
                                {"address", kSite + "/tw/%E8%87%BA%E5%8C%97.jpg"}}));
}

TEST_F(CliWebTest, DownloadSavesUnderTheHostWithThePageAsReferer) {
  const fs::path dir = fixture_.Folder() / "pictures";
  CliResult result = fixture_.Run(
      {"download", "--kind", "web", "--user", kSite + "/blog/post.html", "--albums", "all", "--dir", dir.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  const fs::path album = dir / emulator::kWebHost / "A walk by the river";
  // Compared inside EXPECT_TRUE, since a failing EXPECT_EQ would print both picture bodies.
  EXPECT_TRUE(ReadWholeFile((album / "00001.jpg").string()) == fixture_.Emulator().PictureBody("/blog/img/river.jpg"));
  EXPECT_TRUE(ReadWholeFile((album / "00002.jpg").string()) == fixture_.Emulator().PictureBody("/blog/img/bridge.jpg"));
  int pictures = 0;
  for (const emulator::SeenRequest& request : fixture_.Emulator().Requests()) {
    // Keeps only targets that start with the picture folder; the request for the page itself is
    // passed over.
    if (request.target.rfind("/blog/img/", 0) != 0) continue;
    ++pictures;
    // at() throws on a missing header, so a request without one is compared as an empty string and
    // fails with a readable message.
    EXPECT_EQ(request.headers.count("Referer") ? request.headers.at("Referer") : "", kSite + "/blog/post.html");
  }
  // Shows that the loop did check something, and that neither picture was asked for twice.
  EXPECT_EQ(pictures, 2);
}

// Text from a page never drives the terminal, never makes JSON invalid and never lands in a
// folder or file name as a control character.
TEST_F(CliWebTest, ControlCharactersNeitherReachTheTerminalNorNames) {
  httplib::Server site;
  site.Get("/p.html", [](const httplib::Request&, httplib::Response& response) {
    // The title carries ESC and BEL as character references, then a raw ESC and a raw DEL, so both
    // ways into the text are tried.
    response.set_content("<html><head><title>x&#27;[2Jclear&#7;\x1b\x7f</title></head><body>"
                         "<img src=\"/a.jpg\"></body></html>",
                         "text/html; charset=utf-8");
  });
  site.Get("/a.jpg", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("picture", "image/jpeg");
  });
  // Binding comes before the thread starts because the address given to the program needs the port
  // the system picked.
  const int port = site.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { site.listen_after_bind(); });
  const fs::path dir = fixture_.Folder() / "pictures";
  CliProcess process({"download", "--kind", "web", "--user", "http://127.0.0.1:" + std::to_string(port) + "/p.html",
                      "--albums", "all", "--dir", dir.string(), "--json"},
                     fixture_.Environment());
  const CliResult result = process.Wait();
  // stop() makes listen_after_bind return; without it, join() would wait forever. It comes after
  // Wait() so the site answers for the whole run.
  site.stop();
  serving.join();
  EXPECT_EQ(result.status, 0) << result.err;
  // Without the cast, bytes of UTF-8 text above 0x7F would be negative where char is signed, and
  // would fail the comparison.
  for (const char c : result.err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << result.err;
  // The page reader drops most control characters itself; DEL comes through, escaped.
  EXPECT_NE(result.err.find("[x[2Jclear\\x7f]"), std::string::npos) << result.err;
  // A discarded value is how the JSON library marks text that did not parse.
  for (const json& line : result.Json()) EXPECT_FALSE(line.is_discarded()) << result.out;
  std::vector<std::string> saved;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    saved.push_back(fs::relative(entry.path(), dir).string());
  // Directory iteration has no fixed order.
  std::sort(saved.begin(), saved.end());
  // Folders are listed along with files, hence three entries for one picture. The DEL that the
  // message shows escaped is gone from the folder's name.
  EXPECT_EQ(saved, (std::vector<std::string>{"127.0.0.1", "127.0.0.1/x[2Jclear", "127.0.0.1/x[2Jclear/00001.jpg"}));
}

// A site that answers the first request for its page and for its picture with 429: both are
// waited out, once told; with no wait allowed, the refusal is the reason.
TEST_F(CliWebTest, RefusalsAreWaitedOutAndToldOncePerHost) {
  for (const bool waiting : {true, false}) {
    SCOPED_TRACE(waiting ? "waiting" : "--max-wait 0");
    httplib::Server site;
    // Atomic because the handlers run on the server's threads while the test reads the counts from
    // its own.
    std::atomic<int> pageRequests{0}, pictureRequests{0};
    auto refuse = [](httplib::Response& response) {
      response.status = 429;
      response.set_header("Retry-After", "1");
      response.set_content("<html>slow down</html>", "text/html");
    };
    site.Get("/p.html", [&](const httplib::Request&, httplib::Response& response) {
      // The count goes up first, in both rounds. With no waiting allowed the page is given at
      // once, so the run gets as far as the picture and fails there.
      if (++pageRequests == 1 && waiting) return refuse(response);
      response.set_content("<html><head><title>t</title></head><body><img src=\"/a.jpg\"></body></html>",
                           "text/html; charset=utf-8");
    });
    site.Get("/a.jpg", [&](const httplib::Request&, httplib::Response& response) {
      // Refused once in both rounds. A second request would succeed, so the single request
      // expected under "--max-wait 0" shows that no retry was made.
      if (++pictureRequests == 1) return refuse(response);
      response.set_content("picture", "image/jpeg");
    });
    const int port = site.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { site.listen_after_bind(); });
    // A folder for each round, so the second doesn't find the picture the first one saved.
    const fs::path dir = fixture_.Folder() / (waiting ? "waited" : "refused");
    std::vector<std::string> args = {"download", "--kind", "web", "--user",
                                     "http://127.0.0.1:" + std::to_string(port) + "/p.html", "--albums", "all",
                                     "--dir", dir.string()};
    if (!waiting) args.insert(args.end(), {"--max-wait", "0"});
    CliProcess process(args, fixture_.Environment());
    const CliResult result = process.Wait();
    site.stop();
    serving.join();
    const std::string notice = "host 127.0.0.1:" + std::to_string(port) + " asked to wait 1 s";
    if (waiting) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(pageRequests.load(), 2);  // refused, then read once for the album list and the album
      EXPECT_EQ(pictureRequests.load(), 2);
      const size_t first = result.err.find(notice);
      EXPECT_NE(first, std::string::npos) << result.err;
      // Searches on from just past the first notice, so a second one for the same host would be
      // found.
      EXPECT_EQ(result.err.find(notice, first + 1), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_EQ(pictureRequests.load(), 1);
      EXPECT_NE(result.err.find("HTTP 429 Too Many Requests: still refused after 0 s"), std::string::npos)
          << result.err;
    }
  }
}

// A site that takes one picture request every 100 ms and refuses the rest at once, without a
// word of when to come back: every picture is saved, the pace found is told once; with the
// user's own rate below the host's, nothing is refused at all.
TEST_F(CliWebTest, AHostThatLimitsRequestsIsAskedAtItsPace) {
  for (const bool userRate : {false, true}) {
    SCOPED_TRACE(userRate ? "--rate-per-host 8" : "learned");
    // At 8 a second, 16 pictures take about 2 s; the learning round has 40, so that there are
    // requests left to pace once the limit is found.
    const int pictures = userRate ? 16 : 40;
    httplib::Server site;
    std::mutex mutex;
    // The zero time point stands for "no picture taken yet", which lets the first request through.
    std::chrono::steady_clock::time_point last{};
    std::atomic<int> refused{0}, served{0};
    std::string page = "<html><head><title>t</title></head><body>";
    for (int i = 0; i < pictures; ++i) page += "<img src=\"/p" + std::to_string(i) + ".jpg\">";
    page += "</body></html>";
    site.Get("/p.html", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(page, "text/html; charset=utf-8");
    });
    site.Get(R"(/p\d+\.jpg)", [&](const httplib::Request& request, httplib::Response& response) {
      {
        // The check and the update of last must be one step; otherwise two requests arriving
        // together could both be taken.
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        // The gap is measured from the last request taken, and a refused one doesn't move it:
        // after one taken at 0 ms, a request at 60 ms is refused and one at 100 ms is taken.
        if (last != std::chrono::steady_clock::time_point{} && now - last < std::chrono::milliseconds(100)) {
          ++refused;
          response.status = 429;
          return;
        }
        last = now;
      }
      ++served;
      response.set_content("picture " + request.path, "image/jpeg");
    });
    const int port = site.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { site.listen_after_bind(); });
    std::vector<std::string> args = {"download", "--kind", "web", "--user",
                                     "http://127.0.0.1:" + std::to_string(port) + "/p.html", "--albums", "all",
                                     "--dir", (fixture_.Folder() / (userRate ? "rate" : "learned")).string()};
    // 8 a second means one request every 125 ms, which leaves 25 ms over the site's 100 ms.
    if (userRate) args.insert(args.end(), {"--rate-per-host", "8"});
    CliProcess process(args, fixture_.Environment());
    const CliResult result = process.Wait();
    site.stop();
    serving.join();
    EXPECT_EQ(result.status, 0) << result.err;
    // Equal, not at least: a picture that was refused has to be asked for again, and one that was
    // served must not be.
    EXPECT_EQ(served.load(), pictures);
    // Ends right before the figure, so the number can be read from the end of the match.
    const std::string notice = "host 127.0.0.1:" + std::to_string(port) + " limits requests: about ";
    const size_t first = result.err.find(notice);
    if (userRate) {
      EXPECT_EQ(refused.load(), 0);
      EXPECT_EQ(first, std::string::npos) << result.err;
    } else {
      // The round proves something only if the program ran into the limit; the upper bound shows
      // that it slowed down instead of retrying at full speed.
      EXPECT_GT(refused.load(), 0);
      EXPECT_LE(refused.load(), 16) << result.err;
      // An ASSERT, since the position is used as an offset into the text below.
      ASSERT_NE(first, std::string::npos) << result.err;
      EXPECT_EQ(result.err.find(notice, first + 1), std::string::npos) << result.err;
      // About the 10 a second it takes, never faster.
      const double perSecond = std::atof(result.err.c_str() + first + notice.size());
      EXPECT_GT(perSecond, 2) << result.err;
      EXPECT_LE(perSecond, 10.5) << result.err;
    }
  }
}

TEST_F(CliWebTest, AnythingButAWebAddressIsAUsageErrorWithoutARequest) {
  // One address has another scheme, the other has none; a missing scheme is not filled in.
  for (const char* user : {"ftp://pages.web.emu/gallery/", "pages.web.emu/gallery/"}) {
    CliResult result = fixture_.Run({"albums", "--kind", "web", "--user", user});
    EXPECT_EQ(result.status, 2) << user;
    EXPECT_NE(result.err.find(std::string("--user ") + user + " is refused: not an http:// or https:// address"),
              std::string::npos)
        << result.err;
  }
  // With --json the refusal is a line of its own as well.
  CliResult json = fixture_.Run({"albums", "--kind", "web", "--user", "file:///etc/passwd", "--json"});
  EXPECT_EQ(json.status, 2);
  ASSERT_EQ(json.Json().size(), 1u) << json.out;
  EXPECT_EQ(json.Json()[0]["type"], "error");
  EXPECT_EQ(json.Json()[0]["error"], "--user file:///etc/passwd is refused: not an http:// or https:// address");
  // Covers all three runs: the address is refused before anything is fetched.
  EXPECT_TRUE(fixture_.Emulator().Requests().empty());
}

}  // namespace
}  // namespace moque::test
