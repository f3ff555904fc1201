// Site recipes as kinds: a folder of good and bad recipes at start-up, and a recipe kind read
// through the dispatcher like a built-in one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/list_reading.h"
#include "app/recipe_kinds.h"
#include "app/startup.h"
#include "sources/source_table.h"
#include "state/app_state.h"
#include "state/memory_window.h"
#include "support/page_function.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// Line numbers count from 1.
const std::string kGood =
    "[recipe]\n"                              // 1
    "key = mini\n"                            // 2
    "name = NAME\n"                           // 3
    "[albums]\n"                              // 4
    "address = http://mini.test/{user}/a\n"   // 5
    "between = <ul>|</ul>\n"                  // 6
    "split = <li>\n"                          // 7
    "field name = <b>|</b>\n"                 // 8
    "field address = href=\"|\"\n"            // 9
    "[photos]\n"                              // 10
    "address = {album}\n"                     // 11
    "split = <img\n"                          // 12
    "field address = src=\"|\"\n";            // 13

std::string Page(const std::string& address) {
  if (address == "http://mini.test/ann/a")
    return "<ul><li><b>spring</b> href=\"/album/1\"<li><b>summer</b> href=\"http://mini.test/album/2\"</ul>";
  if (address == "http://mini.test/album/1") return "<img src=\"p1.jpg\"><img src=\"//img.test/p2.jpg\">";
  return "<p>no list here</p>";
}

class RecipeKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path sources = folder.Path() / "sources";
    std::filesystem::create_directory(sources);
    test::WriteWholeFile((sources / "a-good.ini").string(), ReplaceSubtext(kGood, "NAME", GbkToUtf8("小站"), true));
    // An unknown rule, and a key that a built-in kind has: both left out, the good one kept.
    test::WriteWholeFile((sources / "b-bad.ini").string(),
                         ReplaceSubtext(ReplaceSubtext(kGood, "between = <ul>|</ul>", "frobnicate = 1", true),
                                        "key = mini", "key = bad", true));
    test::WriteWholeFile((sources / "c-clash.ini").string(),
                         ReplaceSubtext(ReplaceSubtext(kGood, "key = mini", "key = Yupoo", true), "NAME", "Y", true));
    config = folder.File("config.ini");
  }

  test::TempFolder folder;
  std::string config;
};

TEST_F(RecipeKinds, GoodRecipesFollowTheBuiltInKindsAndBadOnesAreNamedByFileLineAndRule) {
  const StartUpKinds loaded = LoadStartUpKinds(config, false);
  const SourceList& builtIn = BuiltInSources();
  ASSERT_EQ(loaded.kinds.size(), builtIn.size() + 1);
  for (size_t i = 0; i < builtIn.size(); ++i) EXPECT_EQ(loaded.kinds[i].key, builtIn[i].key);
  EXPECT_EQ(loaded.kinds.back().key, "mini");
  EXPECT_EQ(loaded.kinds.back().displayName, "小站");
  EXPECT_EQ(loaded.kinds.back().ownerPageAddress(ServiceConfig::Defaults(), "ann"), "http://mini.test/ann/a");
  ASSERT_EQ(loaded.errors.size(), 2u) << ::testing::PrintToString(loaded.errors);
  EXPECT_EQ(loaded.errors[0], folder.File("sources/b-bad.ini") + ":6: frobnicate: unknown rule");
  EXPECT_EQ(loaded.errors[1], folder.File("sources/c-clash.ini") + ":2: key: the kind Yupoo exists already");
}

TEST_F(RecipeKinds, TheDemoAddsTheShippedExamples) {
  const StartUpKinds demo = LoadStartUpKinds(config, true);
  std::vector<std::string> keys;
  for (size_t i = BuiltInSources().size(); i < demo.kinds.size(); ++i) keys.push_back(demo.kinds[i].key);
  EXPECT_EQ(keys, (std::vector<std::string>{"mini", "gallery-collections", "gallery"}));
  EXPECT_EQ(LoadStartUpKinds(folder.File("elsewhere/config.ini"), false).kinds.size(), BuiltInSources().size());
}

TEST_F(RecipeKinds, StartUpFillsTheKindBoxAndTheRecipeKindReadsThroughTheDispatcher) {
  MemoryWindow window;
  AppState state(window, window);
  test::PageFunction pages(Page);
  state.Pages = &pages;
  setenv("MOQUE_CONFIG", config.c_str(), 1);
  StartUpCore(state);
  unsetenv("MOQUE_CONFIG");

  const auto items = window.Items(Control::组合框_相册类型);
  const int mini = static_cast<int>(BuiltInSources().size());
  ASSERT_EQ(items.size(), BuiltInSources().size() + 1);
  EXPECT_EQ(items.back().first, "小站");
  const std::vector<std::string> log = window.LogLines();
  const auto logged = [&](const std::string& text) {
    for (const std::string& line : log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("b-bad.ini:6: frobnicate: ")) << ::testing::PrintToString(log);
  EXPECT_TRUE(logged("c-clash.ini:2: key: "));

  window.SetUser("ann");
  window.SetKind(mini);
  ReadAlbumList(state);
  ASSERT_EQ(state.Albums.RowCount(), 2);
  EXPECT_EQ(state.Albums.Cell(0, AlbumColumn::Name), "spring");
  EXPECT_EQ(state.Albums.Address(0), "http://mini.test/album/1");
  // The recipe fetches its own pages: the dispatcher asks for none of them twice.
  EXPECT_EQ(pages.addresses, (std::vector<std::string>{"http://mini.test/ann/a"}));

  pages.addresses.clear();
  ReadPhotoList(state, 0);
  const std::vector<PhotoRow> photos = state.Photos.Rows();
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0].address, "http://mini.test/album/p1.jpg");
  EXPECT_EQ(photos[1].address, "http://img.test/p2.jpg");
  EXPECT_EQ(photos[1].album, "spring");
  EXPECT_EQ(pages.addresses, (std::vector<std::string>{"http://mini.test/album/1"}));

  // A page without the marker: no albums, and the rule that missed it in the information box.
  window.SetUser("bob");
  ReadAlbumList(state);
  EXPECT_EQ(state.Albums.RowCount(), 0);
  const std::vector<std::string> after = window.LogLines();
  bool named = false;
  for (const std::string& line : after) named = named || line.find("a-good.ini:6: between: page 1: marker") != std::string::npos;
  EXPECT_TRUE(named) << ::testing::PrintToString(after);
}

}  // namespace
}  // namespace moque
