// Album names and picture titles from pages that hold separators, "..", control bytes and
// thousands of characters, read by a real reader and downloaded by title: every picture
// lands inside folder/user/album under a name of at most 255 bytes, cut between characters.
#include <set>
#include <thread>

#include "engine_fixture.h"
#include "app/list_reading.h"

namespace moque::test {
namespace {

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

const std::vector<std::string> kAlbums = {
    "a/b\\c", "..", "x\x01\x1b\x7fy", Repeat("长", 5000), "../../escape", "\\..\\..\\",
};
const std::vector<std::string> kTitles = {
    "../../../etc/passwd", "a\\b/c", "\x01\x02\x1f", "..", Repeat("题", 5000), ".", "t\tab", "",
};

// The Sohu pages of one owner whose albums and pictures carry the names above.
class NastyPages : public PageFetcher {
 public:
  explicit NastyPages(PictureServer& server) : server_(server) {}
  std::string RequestText(const std::string& address) override {
    if (address.find("/setlist.jhtml") != std::string::npos) {
      std::string page = "<title>专辑 - 主人的相册 - 搜狐博客</title>";
      for (size_t a = 0; a < kAlbums.size(); ++a)
        page += "<div class=\"albumCover\"><i><a href='setphotos-" + std::to_string(a) + ".html' x><img title='" +
                kAlbums[a] + "'><span class=\"count\">(" + std::to_string(kTitles.size()) + ")</span>";
      return page;
    }
    const size_t set = address.find("/setphotos-");
    if (set != std::string::npos) return "{\"x\":0,\"id\":" + address.substr(set + 11, 1) + ",\"y\":0}";
    const size_t view = address.find("/photoview-");
    if (view == std::string::npos) return {};
    const std::string album = address.substr(view + 11, 1);
    std::string page = "initPhotoList([";
    for (size_t t = 0; t < kTitles.size(); ++t)
      page += "{\"uploadTime\":1,\"middle\":\"" + server_.Url("/" + album + "/" + std::to_string(t) + ".jpg") +
              "\",\"description\":\"" + kTitles[t] + "\"},";
    return page + "]);initPhotosetList";
  }

 private:
  PictureServer& server_;
};

using BadNamesTest = EngineTest;

TEST_F(BadNamesTest, NamesFromPagesStayInsideTheirFolderAndWithinTheLimit) {
  NastyPages pages(server);
  state.Pages = &pages;
  for (size_t i = 0; i < KindsOf(state).size(); ++i) port.AddItem(Control::组合框_相册类型, "");
  port.SetSelectedIndex(Control::组合框_相册类型, KindIndexOfKey(KindsOf(state), "sohu"));
  port.SetText(Control::组合框_用户名, "abc");
  state.ConfigPath.Set(temp.File("config.ini"));
  ReadAlbumList(state);
  ASSERT_EQ(state.Albums.RowCount(), static_cast<int>(kAlbums.size()));
  state.Albums.SetAllChecked(true);

  port.SetSelectedIndex(Control::组合框_下载, 0);
  port.SetSelectedIndex(Control::组合框_图片名, 2);
  const std::string folder = temp.File("pictures");
  port.SetText(Control::编辑框_目录, folder);
  auto recordEnd = downloads.RunEnded;
  downloads.RunEnded = [&](bool over) {
    SpeedTick(downloads);  // as a front end does, so the pause after each album stays short
    recordEnd(over);
  };
  std::vector<PictureOutcome> outcomes;
  std::mutex outcomesMutex;
  downloads.PictureObserver = [&](const PictureOutcome& outcome) {
    std::lock_guard lock(outcomesMutex);
    outcomes.push_back(outcome);
  };
  ASSERT_TRUE(StartDownload(downloads));
  EXPECT_EQ(WaitForEnds(kAlbums.size(), 120000).size(), kAlbums.size());
  ASSERT_TRUE(WaitIdle());

  std::lock_guard lock(outcomesMutex);
  ASSERT_EQ(outcomes.size(), kAlbums.size() * kTitles.size());
  const std::filesystem::path user = std::filesystem::path(folder) / "abc";
  std::set<std::string> paths;
  for (const PictureOutcome& outcome : outcomes) {
    EXPECT_EQ(outcome.status, PictureOutcome::Status::Saved) << outcome.path;
    const std::filesystem::path path(outcome.path);
    EXPECT_TRUE(paths.insert(outcome.path).second) << outcome.path;  // no two pictures share a file
    // folder/abc/<album>/<name>, or folder/abc/<name> for an album whose name sanitizes away.
    const std::filesystem::path inside = path.lexically_relative(user);
    EXPECT_FALSE(inside.empty() || *inside.begin() == "..") << outcome.path;
    EXPECT_LE(std::distance(inside.begin(), inside.end()), 2) << outcome.path;
    for (const auto& part : inside) {
      EXPECT_NE(part, "..");
      EXPECT_LE(part.string().size(), 255u) << part;
      EXPECT_TRUE(IsUtf8(part.string())) << part;
    }
    EXPECT_EQ(ReadWholeFile(outcome.path), server.BodyOf(outcome.address.substr(outcome.address.find("/", 7))));
  }
  // The long names were cut, not dropped: a 5,000-character title keeps 83 characters and
  // its extension, and the 5,000-character album its first 85 characters.
  const std::string longTitle = GbkToUtf8(Repeat("题", 83)) + ".jpg";
  const std::string longAlbum = GbkToUtf8(Repeat("长", 85));
  EXPECT_TRUE(paths.count((user / longAlbum / longTitle).string())) << "long title in long album";
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(folder), {}),
            static_cast<long>(outcomes.size() + kAlbums.size() - 2 + 1));
}

}  // namespace
}  // namespace moque::test
