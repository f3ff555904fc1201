// The page kind and site recipes on the open web, end to end through the program: pages over
// HTTPS (trusted through CURL_CA_BUNDLE), redirects, an IPv6 literal, error answers, modern
// markup, directory listings and titles GBK cannot hold, all served on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>

#include "cli/cli_harness.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

const std::string kCertificate = std::string(MOQUE_FIXTURE_DIR) + "/tls/test_cert.pem";
const std::string kKey = std::string(MOQUE_FIXTURE_DIR) + "/tls/test_key.pem";

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One site served over http on 127.0.0.1 and ::1 and over https on 127.0.0.1. A path (as
// decoded) answers what was put there; any other path ending in .jpg or .webp is a picture,
// the rest 404.
class Site {
 public:
  struct Page {
    int status = 200;
    std::string body;
    std::string location;  // a redirect's target
  };

  Site() : https_(kCertificate.c_str(), kKey.c_str()) {
    Start(http_, "127.0.0.1", &httpPort_);
    Start(ipv6_, "::1", &ipv6Port_);
    Start(https_, "127.0.0.1", &httpsPort_);
  }
  ~Site() {
    for (httplib::Server* server : {&http_, &ipv6_, static_cast<httplib::Server*>(&https_)}) server->stop();
    for (std::thread& thread : threads_) thread.join();
  }

  bool Ready() const { return httpPort_ > 0 && httpsPort_ > 0; }
  bool HasIpv6() const { return ipv6Port_ > 0; }
  std::string Http(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(httpPort_) + path; }
  std::string Https(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
  }
  std::string Ipv6(const std::string& path) const { return "http://[::1]:" + std::to_string(ipv6Port_) + path; }

  void Put(const std::string& path, Page page) {
    std::lock_guard lock(mutex_);
    pages_[path] = std::move(page);
  }
  static std::string Picture(const std::string& path) { return "\xFF\xD8\xFF picture " + path; }
  // The Referer and Authorization lines of each request for a path, in order.
  struct Seen {
    std::string path, referer, authorization;
  };
  std::vector<Seen> Requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void Start(httplib::Server& server, const char* host, int* port) {
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Page page;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({request.path, request.get_header_value("Referer"), request.get_header_value("Authorization")});
        const auto it = pages_.find(request.path);
        if (it != pages_.end()) page = it->second;
        else if (request.path.ends_with(".jpg") || request.path.ends_with(".webp")) page.body = Picture(request.path);
        else page = {404, "<html><title>Error response</title><p>Error code: 404</p></html>", ""};
      }
      response.status = page.status;
      if (!page.location.empty()) response.set_header("Location", page.location);
      const bool picture = page.body.rfind("\xFF\xD8", 0) == 0;
      response.set_content(page.body, picture ? "image/jpeg" : "text/html; charset=utf-8");
    });
    *port = server.bind_to_any_port(host);
    if (*port > 0) threads_.emplace_back([&server] { server.listen_after_bind(); });
  }

  httplib::Server http_, ipv6_;
  httplib::SSLServer https_;
  int httpPort_ = -1, ipv6Port_ = -1, httpsPort_ = -1;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::map<std::string, Page> pages_;
  std::vector<Seen> seen_;
};

const char kGallery[] =
    "<html><head><title>Beach days</title></head><body><h2>Pictures</h2>"
    "<p><img src='one.jpg' alt='One'></p><p><a href='big/two.jpg'><img src='small/two.jpg'></a></p>"
    "<a href='boats/'><img src='boats-thumb.jpg' alt='Boats'></a></body></html>";

class CliOpenWeb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture_.Ready());
    ASSERT_TRUE(site_.Ready());
    site_.Put("/gallery/", {200, kGallery, ""});
    site_.Put("/gallery/boats/", {200, "<title>Boats</title><img src='b1.jpg'>", ""});
  }
  // Without the emulator's services file, which would route every connection to it.
  CliResult Run(const std::vector<std::string>& args, bool trusted = true) {
    std::map<std::string, std::string> environment = fixture_.Environment();
    environment["CURL_CA_BUNDLE"] = trusted ? kCertificate : (fixture_.Folder() / "no-bundle.pem").string();
    CliProcess process(args, environment);
    return process.Wait();
  }
  // The photo lines of `photos --json`: address by title.
  static std::vector<std::pair<std::string, std::string>> Photos(const CliResult& result) {
    std::vector<std::pair<std::string, std::string>> photos;
    for (const json& line : result.Json())
      if (line.is_object() && line["type"] == "photo") photos.emplace_back(line["title"], line["address"]);
    return photos;
  }
  static std::vector<std::string> AlbumNames(const CliResult& result) {
    std::vector<std::string> names;
    for (const json& line : result.Json())
      if (line.is_object() && line["type"] == "album") names.push_back(line["name"]);
    return names;
  }
  CliFixture fixture_;
  Site site_;
};

TEST_F(CliOpenWeb, AnHttpsPageIsReadAndItsPicturesKeepItsScheme) {
  const std::string page = site_.Https("/gallery/");
  CliResult albums = Run({"albums", "--kind", "web", "--user", page, "--json"});
  EXPECT_EQ(albums.status, 0) << albums.err;
  EXPECT_EQ(AlbumNames(albums), (std::vector<std::string>{"Beach days", "Boats"}));
  CliResult photos = Run({"photos", "--kind", "web", "--user", page, "--albums", "1", "--json"});
  EXPECT_EQ(photos.status, 0) << photos.err;
  EXPECT_EQ(Photos(photos), (std::vector<std::pair<std::string, std::string>>{
                                {"One", site_.Https("/gallery/one.jpg")}, {"two.jpg", site_.Https("/gallery/big/two.jpg")}}));
  // Without the certificate's bundle the page is refused, and the reason said.
  CliResult untrusted = Run({"albums", "--kind", "web", "--user", page}, false);
  EXPECT_EQ(untrusted.status, 1);
  EXPECT_TRUE(Holds(untrusted.err, "certificate not accepted")) << untrusted.err;
}

TEST_F(CliOpenWeb, LinksResolveAgainstTheAddressAfterRedirects) {
  site_.Put("/photos", {301, "", "/photos/"});
  site_.Put("/photos/", {200, "<title>Photos</title><img src='one.jpg'><a href='sub/'><img src='t.jpg'></a>", ""});
  site_.Put("/moved", {302, "", site_.Https("/gallery/")});
  struct Case {
    std::string typed;
    std::vector<std::pair<std::string, std::string>> photos;
    std::string firstAlbum;
  };
  const Case cases[] = {
      {site_.Http("/photos"), {{"one.jpg", site_.Http("/photos/one.jpg")}}, site_.Http("/photos/")},
      {site_.Http("/moved"),
       {{"One", site_.Https("/gallery/one.jpg")}, {"two.jpg", site_.Https("/gallery/big/two.jpg")}},
       site_.Https("/gallery/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CliResult albums = Run({"albums", "--kind", "web", "--user", c.typed, "--json"});
    EXPECT_EQ(albums.status, 0) << albums.err;
    const std::vector<json> lines = albums.Json();
    ASSERT_GE(lines.size(), 3u) << albums.out;
    EXPECT_EQ(lines[1]["address"], c.firstAlbum);
    EXPECT_EQ(lines[2]["address"], c.firstAlbum + (c.firstAlbum.ends_with("photos/") ? "sub/" : "boats/"));
    CliResult photos = Run({"photos", "--kind", "web", "--user", c.typed, "--albums", "1", "--json"});
    EXPECT_EQ(Photos(photos), c.photos) << photos.err;
  }
}

TEST_F(CliOpenWeb, PicturesGoWithTheFinalPageAsRefererAndWithoutItsPassword) {
  site_.Put("/photos", {301, "", "/photos/"});
  site_.Put("/photos/", {200, "<title>Photos</title><img src='one.jpg'>", ""});
  const std::string typed = "http://ann:secret@127.0.0.1:" + site_.Http("/photos").substr(17);
  const fs::path dir = fixture_.Folder() / "pictures";
  CliResult result = Run({"download", "--kind", "web", "--user", typed, "--albums", "1", "--dir", dir.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadWholeFile((dir / "127.0.0.1" / "Photos" / "00001.jpg").string()), Site::Picture("/photos/one.jpg"));
  int pictures = 0;
  for (const Site::Seen& seen : site_.Requests()) {
    if (seen.path != "/photos/one.jpg") {
      EXPECT_EQ(seen.authorization, "Basic YW5uOnNlY3JldA==") << seen.path;
      continue;
    }
    ++pictures;
    EXPECT_EQ(seen.referer, site_.Http("/photos/"));
  }
  EXPECT_EQ(pictures, 1);
}

TEST_F(CliOpenWeb, AnErrorAnswerOrAnOversizedPageIsAFailureWithItsReason) {
  std::string huge = "<html><title>Huge</title><body>";
  while (huge.size() < (64u << 20)) huge += "<p><img src='x" + std::to_string(huge.size()) + ".jpg'></p>\n";
  site_.Put("/huge.html", {200, huge, ""});
  huge.clear();
  const std::pair<std::string, std::string> cases[] = {
      {site_.Http("/no/such/page.html"), "HTTP status 404"},
      {site_.Https("/huge.html"), "page larger than 32 MB"},
  };
  for (const auto& [address, reason] : cases) {
    CliResult result = Run({"albums", "--kind", "web", "--user", address, "--json"});
    EXPECT_EQ(result.status, 1) << address;
    EXPECT_TRUE(AlbumNames(result).empty()) << result.out;
    EXPECT_TRUE(Holds(result.err, "the album list could not be read: " + reason)) << result.err;
  }
}

TEST_F(CliOpenWeb, AnIpv6LiteralAndAPictureElement) {
  if (!site_.HasIpv6()) GTEST_SKIP() << "no IPv6 loopback here";
  site_.Put("/modern.html",
            {200,
             "<title>Modern</title><picture><source type='image/webp' srcset='m-640.webp 640w, m-1920.webp 1920w'>"
             "<img src='m-320.jpg' alt='Harbour'></picture>"
             "<img src='blank.gif' data-srcset='lazy-400.jpg 400w, lazy-1200.jpg 1200w' alt='Lazy'>",
             ""});
  CliResult photos = Run({"photos", "--kind", "web", "--user", site_.Ipv6("/modern.html"), "--albums", "1", "--json"});
  EXPECT_EQ(photos.status, 0) << photos.err;
  EXPECT_EQ(Photos(photos), (std::vector<std::pair<std::string, std::string>>{
                                {"Harbour", site_.Ipv6("/m-1920.webp")}, {"Lazy", site_.Ipv6("/lazy-1200.jpg")}}));
}

TEST_F(CliOpenWeb, ListingsOfThreeServersAreNamedForTheirFolders) {
  const std::string nginx =
      "<html>\r\n<head><title>Index of /ngx/2023/</title></head>\r\n<body>\r\n<h1>Index of /ngx/2023/</h1><hr><pre>"
      "<a href=\"../\">../</a>\r\n<a href=\"summer%202024/\">summer 2024/</a>  01-Jan-2024 10:00  -\r\n"
      "<a href=\"a.jpg\">a.jpg</a>  01-Jan-2024 10:00  1234\r\n</pre><hr></body>\r\n</html>\r\n";
  const std::string apache =
      "<html><head><title>Index of /apa/2023</title></head><body><h1>Index of /apa/2023</h1><table>"
      "<tr><th><a href=\"?C=N;O=D\">Name</a></th></tr><tr><td><a href=\"/apa/\">Parent Directory</a></td></tr>"
      "<tr><td><img src=\"/icons/folder.gif\" alt=\"[DIR]\"></td><td><a href=\"summer%202024/\">summer 2024/</a></td></tr>"
      "<tr><td><img src=\"/icons/image2.gif\" alt=\"[IMG]\"></td><td><a href=\"a.jpg\">a.jpg</a></td></tr>"
      "</table></body></html>";
  const std::string python =
      "<!DOCTYPE HTML>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Directory listing for /py/2023/"
      "</title>\n</head>\n<body>\n<h1>Directory listing for /py/2023/</h1>\n<hr>\n<ul>\n"
      "<li><a href=\"a.jpg\">a.jpg</a></li>\n<li><a href=\"summer%202024/\">summer 2024/</a></li>\n</ul>\n<hr>\n"
      "</body>\n</html>\n";
  const std::pair<std::string, std::string> listings[] = {{"/ngx/2023/", nginx}, {"/apa/2023/", apache},
                                                          {"/py/2023/", python}};
  for (const auto& [path, body] : listings) {
    SCOPED_TRACE(path);
    site_.Put(path, {200, body, ""});
    CliResult albums = Run({"albums", "--kind", "web", "--user", site_.Http(path), "--json"});
    EXPECT_EQ(albums.status, 0) << albums.err;
    EXPECT_EQ(AlbumNames(albums), (std::vector<std::string>{"2023", "summer 2024"}));
    const std::vector<json> lines = albums.Json();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1]["count"], 1);
    EXPECT_EQ(lines[2]["address"], site_.Http(path + "summer%202024/"));
  }
}

TEST_F(CliOpenWeb, AlbumsWithKoreanTitlesKeepFoldersOfTheirOwn) {
  // Two albums whose titles GBK cannot hold: one named for its file, one whose path GBK
  // cannot hold either, named for its place in the list. The page that links them shows no
  // picture of its own and is no album.
  site_.Put("/kr/", {200,
                     "<title>\xEC\x97\xAC\xED\x96\x89</title><a href='seoul.html'><img src='s.jpg' "
                     "alt='\xEC\x84\x9C\xEC\x9A\xB8'></a><a href='%EB%B6%80%EC%82%B0/'><img src='b.jpg' "
                     "alt='\xEB\xB6\x80\xEC\x82\xB0'></a>",
                     ""});
  site_.Put("/kr/seoul.html", {200, "<title>\xEC\x84\x9C\xEC\x9A\xB8</title><img src='s1.jpg'>", ""});
  site_.Put("/kr/\xEB\xB6\x80\xEC\x82\xB0/", {200, "<title>\xEB\xB6\x80\xEC\x82\xB0</title><img src='p1.jpg'>", ""});
  const fs::path dir = fixture_.Folder() / "pictures";
  CliResult result = Run({"download", "--kind", "web", "--user", site_.Http("/kr/"), "--albums", "1,2", "--dir",
                          dir.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  const fs::path host = dir / "127.0.0.1";
  EXPECT_EQ(ReadWholeFile((host / "seoul.html" / "00001.jpg").string()), Site::Picture("/kr/s1.jpg"));
  EXPECT_EQ(ReadWholeFile((host / GbkToUtf8("相册2") / "00001.jpg").string()),
            Site::Picture("/kr/\xEB\xB6\x80\xEC\x82\xB0/p1.jpg"));
  EXPECT_FALSE(fs::exists(host / "00001.jpg"));
}

TEST_F(CliOpenWeb, ARecipeReadsHttpsPagesAndFailsOnAnErrorAnswer) {
  site_.Put("/u/ann/", {200,
                        "<ul><li><a href=\"/album/1/\">First</a></li><li><a href=\"/album/2/\">Second</a></li></ul>",
                        ""});
  site_.Put("/album/1/", {200, "<div class=p><img src=\"p1.jpg\"></div><div class=p><img src=\"p2.jpg\"></div>", ""});
  fs::create_directory(fixture_.Folder() / "sources");
  const std::string recipe = "[recipe]\nkey = tls\nname = TLS site\n\n[albums]\naddress = " + site_.Https("/u/{user}/") +
                             "\nsplit = <li>\nfield address = href=\"|\"\nfield name = \">|</a>\n\n"
                             "[photos]\naddress = {album}\nsplit = <div class=p>\nfield address = src=\"|\"\n";
  WriteWholeFile((fixture_.Folder() / "sources" / "tls.ini").string(), recipe);
  CliResult photos = Run({"photos", "--kind", "tls", "--user", "ann", "--albums", "1", "--json"});
  EXPECT_EQ(photos.status, 0) << photos.err;
  EXPECT_EQ(Photos(photos), (std::vector<std::pair<std::string, std::string>>{
                                {"", site_.Https("/album/1/p1.jpg")}, {"", site_.Https("/album/1/p2.jpg")}}))
      << photos.out;
  // The second album's page is missing: said so, and no picture.
  CliResult missing = Run({"photos", "--kind", "tls", "--user", "ann", "--albums", "2", "--json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Holds(missing.err, "cannot fetch " + site_.Https("/album/2/") + ": HTTP status 404")) << missing.err;
  // A user with no page: the list cannot be read, and a check says so instead of reading the
  // error page.
  CliResult nobody = Run({"albums", "--kind", "tls", "--user", "nobody"});
  EXPECT_EQ(nobody.status, 1) << nobody.err;
  CliResult check = Run({"recipe", "check", (fixture_.Folder() / "sources" / "tls.ini").string(), "--user", "nobody"});
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(Holds(check.out, "cannot fetch " + site_.Https("/u/nobody/") + ": HTTP status 404")) << check.out;
  EXPECT_TRUE(Holds(check.out, "Pages fetched: 0")) << check.out;
}

}  // namespace
}  // namespace moque::test
