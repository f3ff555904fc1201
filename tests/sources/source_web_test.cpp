// The web page kind end to end: the emulator's pages read through the dispatcher and the
// page fetcher, and a download run that saves under the site's host with the page as Referer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "app/commands.h"
#include "app/downloads.h"
#include "app/list_reading.h"
#include "download/download_engine.h"
#include "sources/source_web.h"
#include "state/profile_file.h"
#include "support/emulated_reading.h"
#include "text/text_ops.h"

namespace moque::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;
const std::string kSite = std::string("http://") + emulator::kWebHost;

class WebKind : public ::testing::Test {
 protected:
  void Read(const std::string& path) { run.ReadAlbums(kSite + path, "web"); }
  // The titles and addresses of the photo rows, each with its album.
  Rows Photos() const { return run.PhotoRows(); }

  EmulatedReading run;
  AppState& state = *run.state;
  download::DownloadEngine engine;
  WindowDownloads downloads{state, engine};
};

TEST_F(WebKind, AlbumListIsThePageThenItsSameSitePages) {
  const std::string g = kSite + "/gallery/";
  struct Case {
    std::string path;
    Rows albums;  // name, count, address
  } cases[] = {
      {"/gallery/",
       {{"Summer & Sea", "3", g},
        {"Beach day", "", g + "beach.html"},
        {"Lazy gallery", "", kSite + "/lazy/"},
        {"boats", "", g + "boats/"}}},
      {"/blog/post.html", {{"A walk by the river", "2", kSite + "/blog/post.html"}}},
      {"/lazy/", {{"Lazy gallery", "5", kSite + "/lazy/"}}},
      // A directory listing, named for its folder: its sub-folders are albums, its picture files its own.
      {"/files/", {{"files", "2", kSite + "/files/"}, {"2025", "", kSite + "/files/2025/"}}},
      // Names as the page declares its encoding: GBK by <meta>, Big5 by the header.
      {"/cn/gbk.html", {{"风景相册", "2", kSite + "/cn/gbk.html"}}},
      {"/tw/big5.html", {{"風景相簿", "1", kSite + "/tw/big5.html"}}},
      {"/paged/1.html", {{"Paged gallery, page 1", "2", kSite + "/paged/1.html"}}},
  };
  for (const Case& c : cases) {
    run.emulator.ClearRequests();
    Read(c.path);
    EXPECT_EQ(run.AlbumRows(), c.albums) << c.path;
    EXPECT_EQ(state.OwnerName.Get(), emulator::kWebHost) << c.path;
    EXPECT_EQ(state.UserFolder.Get(), emulator::kWebHost) << c.path;
    // The page first, and each page once: a lone page beside it that a cover or a text
    // link goes to is read to tell a sub-gallery from a picture page.
    const std::vector<std::string> targets = run.Targets(emulator::kWebHost);
    ASSERT_FALSE(targets.empty()) << c.path;
    EXPECT_EQ(targets.front(), c.path);
    EXPECT_EQ(std::set<std::string>(targets.begin(), targets.end()).size(), targets.size()) << c.path;
    if (c.path == "/gallery/") {
      EXPECT_EQ(targets, (std::vector<std::string>{"/gallery/", "/gallery/beach.html", "/gallery/about.html"}));
    }
  }
  EXPECT_TRUE(run.port.MessageBoxTitles().empty());  // a "/" in the address is no refusal
}

TEST_F(WebKind, PhotoListsOfEveryShapeOfPage) {
  const std::string g = kSite + "/gallery/", l = kSite + "/lazy/";
  struct Case {
    std::string path;
    int row;
    Rows photos;  // title, album, address
  } cases[] = {
      {"/gallery/", 0,
       {{"Sunset at the pier", "Summer & Sea", g + "full/sunset.jpg"},
        {"Waves", "Summer & Sea", g + "full/waves.JPEG?size=large"},
        {"gull.png", "Summer & Sea", g + "full/gull.png"}}},
      {"/gallery/", 1,
       {{"Sand", "Beach day", g + "full/beach-1.jpg"}, {"beach-2.jpg", "Beach day", g + "full/beach-2.jpg"}}},
      {"/blog/post.html", 0,
       {{"The river", "A walk by the river", kSite + "/blog/img/river.jpg"},
        {"Old bridge", "A walk by the river", kSite + "/blog/img/bridge.jpg"}}},
      {"/lazy/", 0,
       {{"One", "Lazy gallery", l + "p1.jpg"},
        {"Two", "Lazy gallery", l + "p2-large.jpg"},
        {"Three", "Lazy gallery", l + "p3.jpg"},
        {"Four", "Lazy gallery", l + "p4.jpg"},
        {"Five", "Lazy gallery", l + "p5@2x.jpg"}}},
      {"/files/", 1, {{"c.gif", "2025", kSite + "/files/2025/c.gif"}}},
      // The GBK page's next page declares its encoding in the header only.
      {"/cn/gbk.html", 0,
       {{"西湖", "风景相册", kSite + "/cn/%E9%A3%8E%E6%99%AF/%E8%A5%BF%E6%B9%96.jpg"},
        {"断桥.png", "风景相册", kSite + "/cn/%E6%96%AD%E6%A1%A5.png"},
        {"雷峰塔", "风景相册", kSite + "/cn/%E9%9B%B7%E5%B3%B0%E5%A1%94.jpg"}}},
      {"/tw/big5.html", 0, {{"臺北夜景", "風景相簿", kSite + "/tw/%E8%87%BA%E5%8C%97.jpg"}}},
  };
  for (const Case& c : cases) {
    Read(c.path);
    run.ReadAlbum(c.row);
    EXPECT_EQ(Photos(), c.photos) << c.path << " " << c.row;
    // Each picture names the page that showed it: the album's, or for the GBK album the last
    // picture, its next page's.
    for (const PhotoRow& row : state.Photos.Rows()) {
      const bool nextPage = c.path == "/cn/gbk.html" && row.title == "雷峰塔";
      EXPECT_EQ(row.referer, nextPage ? kSite + "/cn/gbk2.html" : state.Albums.Address(c.row)) << c.path;
    }
  }
}

TEST_F(WebKind, PagedGalleryThatLoopsIsReadOnceThroughWithinTheBound) {
  Read("/paged/1.html");
  run.emulator.ClearRequests();
  run.ReadAlbum(0);
  std::vector<std::string> titles;
  for (const PhotoRow& row : state.Photos.Rows()) titles.push_back(row.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Page 1 A", "Page 1 B", "Page 2 A", "Page 2 B", "Page 3 A", "Page 3 B"}));
  // The first page, read for the album list just before, is not asked for again.
  EXPECT_EQ(run.Targets(emulator::kWebHost), (std::vector<std::string>{"/paged/2.html", "/paged/3.html"}));
  const std::vector<std::string> lines = run.port.LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "第4页已读过，不再翻页..."), lines.end());
  EXPECT_EQ(lines.back(), "读取完成：共有6张图片...");
}

// A page's album list and its own pictures come from one request: the photo reading that
// follows takes what the album reading read. It is taken once; another album is asked for.
TEST_F(WebKind, APageReadForItsAlbumsIsNotAskedForAgainForItsPictures) {
  Read("/gallery/");
  run.emulator.ClearRequests();
  run.ReadAlbum(0);
  EXPECT_EQ(Photos().size(), 3u);
  EXPECT_TRUE(run.Targets(emulator::kWebHost).empty());
  run.ReadAlbum(1);
  EXPECT_EQ(run.Targets(emulator::kWebHost), std::vector<std::string>{"/gallery/beach.html"});
  run.emulator.ClearRequests();
  run.ReadAlbum(0);
  EXPECT_EQ(Photos().size(), 3u);
  // Read afresh: the page again, and the lone page beside it to tell a gallery from a
  // picture page (the album list had told them apart the first time).
  EXPECT_EQ(run.Targets(emulator::kWebHost), (std::vector<std::string>{"/gallery/", "/gallery/beach.html"}));
}

TEST_F(WebKind, AnythingButAnHttpAddressIsRefusedWithoutARequest) {
  for (const std::string user : {"ftp://pages.web.emu/gallery/", "pages.web.emu/gallery/", "alice", "http://",
                                 "file:///etc/passwd", "javascript:alert(1)"}) {
    const size_t before = run.port.LogLines().size();
    run.ReadAlbums(user, "web");
    const std::vector<std::string> lines = run.port.LogLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
              std::vector<std::string>{"请输入以 http:// 或 https:// 开头的网页地址..."})
        << user;
    EXPECT_TRUE(run.port.MessageBoxTitles().empty()) << user;
    EXPECT_EQ(state.CurrentUser.Get(), "") << user;
  }
  EXPECT_TRUE(run.emulator.Requests().empty());
  EXPECT_EQ(ReadProfileString(state.ConfigPath.Get(), "pelk", "user", "<none>"), "<none>");  // nothing remembered
  // 按钮_网页 opens the page, and nothing that is no web address.
  EXPECT_EQ(OwnerPageAddress(state, 7, kSite + "/gallery/"), kSite + "/gallery/");
  for (const std::string user : {"/etc/passwd", "file:///etc/passwd", "javascript:alert(1)"})
    EXPECT_EQ(OwnerPageAddress(state, 7, user), "") << user;
  // The seven keep refusing an address.
  run.ReadAlbums("http://pages.web.emu/gallery/", "yupoo");
  EXPECT_EQ(run.port.MessageBoxTitles().size(), 1u);
}

TEST_F(WebKind, DownloadSavesUnderTheHostWithThePageAsReferer) {
  Read("/gallery/");
  ASSERT_EQ(state.Albums.RowCount(), 4);
  state.Albums.SetChecked(0, true);
  state.Albums.SetChecked(1, true);
  run.FillDownloadForm(2);
  std::mutex mutex;
  std::condition_variable ended;
  int ends = 0;
  downloads.RunEnded = [&](bool) {
    std::lock_guard lock(mutex);
    ++ends;
    ended.notify_all();
  };
  run.emulator.ClearRequests();
  ASSERT_TRUE(StartDownload(downloads));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(60), [&] { return ends == 2; }));
  }
  EXPECT_TRUE(state.WaitWorkersIdle(30000));

  namespace fs = std::filesystem;
  const fs::path site = run.folder.Path() / emulator::kWebHost;
  const std::pair<fs::path, std::string> files[] = {
      {site / "Summer & Sea" / "00001.jpg", "/gallery/full/sunset.jpg"},
      // The path names the file: the query is no part of the name.
      {site / "Summer & Sea" / "00002.JPEG", "/gallery/full/waves.JPEG?size=large"},
      {site / "Summer & Sea" / "00003.png", "/gallery/full/gull.png"},
      {site / "Beach day" / "00001.jpg", "/gallery/full/beach-1.jpg"},
      {site / "Beach day" / "00002.jpg", "/gallery/full/beach-2.jpg"},
  };
  for (const auto& [file, path] : files)
    EXPECT_TRUE(ReadWholeFile(file.string()) == run.emulator.PictureBody(path)) << file;
  std::vector<std::string> entries;  // the host's folder beside the settings file, nothing else
  for (const auto& entry : fs::directory_iterator(run.folder.Path())) entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"config.ini", emulator::kWebHost}));

  // Each picture was asked for with the page it was found on as the Referer.
  int pictures = 0;
  for (const emulator::SeenRequest& request : run.emulator.Requests()) {
    if (request.target.rfind("/gallery/full/", 0) != 0) continue;
    ++pictures;
    const auto referer = request.headers.find("Referer");
    ASSERT_NE(referer, request.headers.end()) << request.target;
    const bool beach = request.target.find("beach-") != std::string::npos;
    EXPECT_EQ(referer->second, beach ? kSite + "/gallery/beach.html" : kSite + "/gallery/") << request.target;
  }
  EXPECT_EQ(pictures, 5);
}

}  // namespace
}  // namespace moque::test
