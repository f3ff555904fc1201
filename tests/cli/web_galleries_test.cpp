// Galleries in the layouts gallery software publishes (tests/fixtures/web), served on
// loopback and downloaded by the program: the albums a visitor sees, named as the gallery
// names them, each picture once at its largest size, and no thumbnail asked for.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <map>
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

const fs::path kGalleries = fs::path(MOQUE_FIXTURE_DIR) / "web";

bool IsPicturePath(const std::string& path) {
  for (const char* extension : {".jpg", ".png"})
    if (path.size() > 4 && path.compare(path.size() - 4, 4, extension) == 0) return true;
  return false;
}

// The fixtures as files; any picture address is answered with a body made from its path, so
// what was saved tells what was asked for.
class GallerySite {
 public:
  GallerySite() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        ++requests_[request.path];
      }
      // A folder's address gives its index page, as web servers do.
      std::string path = request.path;
      if (!path.empty() && path.back() == '/') path += "index.html";
      const fs::path file = kGalleries / fs::path(path).relative_path();
      if (IsPicturePath(request.path)) return response.set_content(Body(request.path), "image/jpeg");
      if (request.path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
        response.status = 404;
        return;
      }
      const std::string text = ReadWholeFile(file.string());
      const std::string type = file.extension() == ".json" ? "application/json"
                               : file.extension() == ".js" ? "text/javascript"
                                                           : "text/html; charset=utf-8";
      response.set_content(text, type);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~GallerySite() {
    server_.stop();
    serving_.join();
  }
  static std::string Body(const std::string& path) { return "picture " + path; }
  std::string Address(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::map<std::string, int> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  void ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

 private:
  httplib::Server server_;
  std::thread serving_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, int> requests_;
};

class CliGalleries : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.Ready()); }

  CliResult Run(const std::vector<std::string>& args) {
    CliProcess process(args, fixture_.Environment());
    return process.Wait();
  }

  // album folder -> the files in it with what they hold (the path their body names).
  std::map<std::string, std::map<std::string, std::string>> Download(const std::string& path) {
    const fs::path dir = fixture_.Folder() / "pictures";
    fs::remove_all(dir);
    site_.ClearRequests();
    const CliResult result = Run({"download", "--kind", "web", "--user", site_.Address(path), "--albums", "all",
                                  "--dir", dir.string(), "--name-mode", "file"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::map<std::string, std::string>> saved;
    const fs::path host = dir / "127.0.0.1";
    if (!fs::exists(host)) return saved;
    for (const auto& album : fs::directory_iterator(host))
      for (const auto& file : fs::directory_iterator(album.path())) {
        std::string body = ReadWholeFile(file.path().string());
        saved[album.path().filename().string()][file.path().filename().string()] =
            body.rfind("picture ", 0) == 0 ? body.substr(8) : body;
      }
    return saved;
  }

  std::vector<std::pair<std::string, std::string>> Albums(const std::string& path) {
    const CliResult result = Run({"albums", "--kind", "web", "--user", site_.Address(path), "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::pair<std::string, std::string>> albums;
    for (const json& line : result.Json())
      if (line.value("type", "") == "album")
        albums.emplace_back(line["name"], line["count"].is_number() ? std::to_string(line["count"].get<long long>()) : "");
    return albums;
  }

  // The pictures asked for, and whether any page was asked for more than twice (an album's
  // page is read for the list and for its pictures; every other page once).
  std::set<std::string> PicturesAsked() {
    std::set<std::string> pictures;
    for (const auto& [path, count] : site_.Requests())
      if (IsPicturePath(path)) pictures.insert(path);
    return pictures;
  }
  void ExpectPagesReadOnce(const std::set<std::string>& albumPages) {
    for (const auto& [path, count] : site_.Requests()) {
      if (IsPicturePath(path)) EXPECT_EQ(count, 1) << path;
      else EXPECT_LE(count, albumPages.count(path) ? 2 : 1) << path;
    }
  }

  CliFixture fixture_;
  GallerySite site_;
};

using Files = std::map<std::string, std::string>;

// This file's texts are GBK, as the program's; names and paths come as UTF-8.
std::string U8(const char* gbk) { return GbkToUtf8(gbk); }

TEST_F(CliGalleries, PicturePagesGiveTheirOriginalsInTheAlbumsTheRootShows) {
  // Three albums, by cover and heading, by cover and text and by text alone; the root shows
  // no picture of its own, and its "medium" view is no album.
  EXPECT_EQ(Albums("/pages/index.html"),
            (std::vector<std::pair<std::string, std::string>>{{"city", ""}, {U8("春游 2024"), ""}, {"sea", ""}}));
  const auto saved = Download("/pages/index.html");
  EXPECT_EQ(saved, (std::map<std::string, Files>{
                       {"city", {{"P1.jpg", "/pages/city/P1.jpg"}, {"P2.jpg", "/pages/city/P2.jpg"}}},
                       {U8("春游 2024"), {{"P3.jpg", U8("/pages/春游 2024/P3.jpg")}, {"P4.jpg", U8("/pages/春游 2024/P4.jpg")}}},
                       {"sea", {{"P5.jpg", "/pages/sea/P5.jpg"}, {"P6.jpg", "/pages/sea/P6.jpg"}}}}));
  // Originals only: no thumbnail, no web size, no cover asked for.
  EXPECT_EQ(PicturesAsked(), (std::set<std::string>{"/pages/city/P1.jpg", "/pages/city/P2.jpg",
                                                    U8("/pages/春游 2024/P3.jpg"), U8("/pages/春游 2024/P4.jpg"),
                                                    "/pages/sea/P5.jpg", "/pages/sea/P6.jpg"}));
  ExpectPagesReadOnce({"/pages/index.html", "/pages/city/index.html", U8("/pages/春游 2024/index.html"),
                       "/pages/sea/index.html"});
}

// Without originals, a picture page that links the same picture's page at a larger size
// ("Q1_medium.html" beside "Q1.html") gives that size; each size page is read once.
TEST_F(CliGalleries, APicturePageWithoutOriginalGivesTheLargestSizeItsSizePagesShow) {
  EXPECT_EQ(Download("/sizes/index.html"),
            (std::map<std::string, Files>{
                {"harbour", {{"Q1_medium.jpg", "/sizes/Q1_medium.jpg"}, {"Q2_medium.jpg", "/sizes/Q2_medium.jpg"}}}}));
  EXPECT_EQ(PicturesAsked(), (std::set<std::string>{"/sizes/Q1_medium.jpg", "/sizes/Q2_medium.jpg"}));
  // The album list reads the first picture page to tell what the album's links are.
  ExpectPagesReadOnce({"/sizes/index.html", "/sizes/Q1.html"});
}

TEST_F(CliGalleries, StartingFromAnAlbumPageGivesThatOneAlbum) {
  for (const auto& [path, name] : {std::pair<std::string, std::string>{"/pages/city/index.html", "city"},
                                   {"/pages/sea/index.html", "sea"}}) {
    EXPECT_EQ(Albums(path), (std::vector<std::pair<std::string, std::string>>{{name, "2"}})) << path;
    const auto saved = Download(path);
    ASSERT_EQ(saved.size(), 1u) << path;
    EXPECT_EQ(saved.begin()->first, name);
    EXPECT_EQ(saved.begin()->second.size(), 2u) << path;
  }
}

TEST_F(CliGalleries, AScriptShellsDataGivesEachPictureAtItsOriginal) {
  EXPECT_EQ(Albums("/script/index.html"), (std::vector<std::pair<std::string, std::string>>{{"Harbour lights", "3"}}));
  EXPECT_EQ(Download("/script/index.html"),
            (std::map<std::string, Files>{{"Harbour lights",
                                           {{"H1.jpg", "/script/files/H1.jpg"},
                                            {"H2.jpg", "/script/files/H2.jpg"},
                                            // Offered at a web size only: that size.
                                            {"H3.jpg", "/script/imgs/H3.jpg"}}}}));
  EXPECT_EQ(PicturesAsked(),
            (std::set<std::string>{"/script/files/H1.jpg", "/script/files/H2.jpg", "/script/imgs/H3.jpg"}));
}

TEST_F(CliGalleries, TextLinksToLightboxGalleriesAreAlbums) {
  // The sub-galleries by their titles; the article it links to is no album.
  EXPECT_EQ(Albums("/boxes/index.html"),
            (std::vector<std::pair<std::string, std::string>>{{"harbour", ""}, {"park", ""}}));
  EXPECT_EQ(Download("/boxes/index.html"),
            (std::map<std::string, Files>{
                {"harbour", {{"h1.jpg", "/boxes/harbour/pics/h1.jpg"}, {"h2.jpg", "/boxes/harbour/pics/h2.jpg"}}},
                {"park",
                 {{"k1.jpg", "/boxes/park/pics/k1.jpg"},
                  {"k2.jpg", "/boxes/park/pics/k2.jpg"},
                  {"k3.jpg", "/boxes/park/pics/k3.jpg"},
                  {"k4.jpg", "/boxes/park/pics/k4.jpg"}}}}));
  for (const std::string& picture : PicturesAsked())
    EXPECT_EQ(picture.find("/pics/thumbs/"), std::string::npos) << picture;
  EXPECT_EQ(PicturesAsked().size(), 6u);
}

TEST_F(CliGalleries, AWordPressPostGivesItsOriginalsOnce) {
  const auto saved = Download("/blog/post.html");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.begin()->second, (Files{{"w1.jpg", "/wp-content/uploads/2024/04/w1.jpg"},
                                          {"w2.jpg", "/wp-content/uploads/2024/04/w2.jpg"},
                                          {"w3.jpg", "/wp-content/uploads/2024/04/w3.jpg"},
                                          {"w4.jpg", "/wp-content/uploads/2024/04/w4.jpg"},
                                          {"w5.jpg", "/wp-content/uploads/2024/04/w5.jpg"},
                                          {"w6.jpg", "/media/w6.jpg"}}));
  EXPECT_EQ(PicturesAsked().size(), 6u);
}

}  // namespace
}  // namespace moque::test
