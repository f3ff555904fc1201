// The example recipes that ship in data/recipes, end to end against the emulator's demo
// gallery: paged album grid, album pages with lazy thumbnails, JSON collections with "load
// more" paging, scheme-relative addresses; and the pictures they name are real PNG files.
#include <gtest/gtest.h>

#include "emu_site.h"
#include "http/http_client.h"
#include "recipes/recipe.h"
#include "service_emulator.h"
#include "support/recipe_fetch.h"

namespace moque {
namespace {

const std::string kRecipes = std::string(MOQUE_FIXTURE_DIR) + "/../../data/recipes";

class GalleryRecipes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emulator.Start());
    SetConnectTo(emulator.Services().connectTo);
    ASSERT_TRUE(folder.errors.empty()) << ::testing::PrintToString(folder.errors);
    ASSERT_EQ(folder.recipes.size(), 2u);
  }
  void TearDown() override { SetConnectTo(""); }

  const Recipe& Named(const std::string& key) {
    for (const Recipe& recipe : folder.recipes)
      if (recipe.key == key) return recipe;
    throw std::runtime_error("no recipe " + key);
  }
  std::vector<std::string> GalleryTargets() {
    std::vector<std::string> targets;
    for (const emulator::SeenRequest& request : emulator.Requests())
      targets.push_back(request.host + emulator::SiteTarget(request.target));
    return targets;
  }

  emulator::ServiceEmulator emulator{emulator::DataSet::Demo};
  RecipeFolder folder = LoadRecipeFolder(kRecipes);
  test::RecipeHttpFetch fetch;
};

TEST_F(GalleryRecipes, AlbumGridIsWalkedUntilThereIsNoNextPage) {
  const RecipeAlbums albums = RunAlbumRecipe(Named("gallery"), "demo", fetch.Callback());
  EXPECT_TRUE(albums.errors.empty()) << ::testing::PrintToString(albums.errors);
  const std::string home = "http://gallery.emu/album/";
  EXPECT_EQ(albums.rows, (std::vector<RecipeAlbumRow>{{"西湖游记", "9", home + "1001"},
                                                      {"家人", "6", home + "1002"},
                                                      {"美食记录", "12", home + "1003"},
                                                      {"毕业照", "5", home + "1004"}}));
  EXPECT_EQ(albums.owner, "演示用户");  // from the first page only
  EXPECT_EQ(GalleryTargets(), (std::vector<std::string>{"gallery.emu/u/demo/albums?page=1",
                                                        "gallery.emu/u/demo/albums?page=2"}));
}

TEST_F(GalleryRecipes, AlbumPagesGiveTheFullSizeLinksNotTheLazyThumbnails) {
  const RecipePhotos photos =
      RunPhotoRecipe(Named("gallery"), "demo", "http://gallery.emu/album/1003", "美食记录", fetch.Callback());
  EXPECT_TRUE(photos.errors.empty()) << ::testing::PrintToString(photos.errors);
  ASSERT_EQ(photos.rows.size(), 12u);
  EXPECT_EQ(photos.pagesFetched, 2);
  EXPECT_EQ(photos.rows[0], (RecipePhotoRow{"小笼包", "http://img.gallery.emu/full/100301.png"}));
  EXPECT_EQ(photos.rows[9], (RecipePhotoRow{"", "http://img.gallery.emu/full/100310.png"}));
  EXPECT_EQ(photos.rows[11], (RecipePhotoRow{"煎饼果子", "http://img.gallery.emu/full/100312.png"}));

  // Every address names a small real picture.
  for (const RecipePhotoRow& row : photos.rows) {
    const std::string body = HttpRequestBytes(row.address);
    ASSERT_GT(body.size(), 33u) << row.address;
    EXPECT_EQ(body.substr(0, 8), "\x89PNG\r\n\x1A\n") << row.address;
    EXPECT_EQ(body.substr(12, 4), "IHDR");
    EXPECT_EQ(body.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x18", 8));  // 32 x 24
  }
}

TEST_F(GalleryRecipes, CollectionsComeFromThePagesJsonAndLoadMoreLinks) {
  const Recipe& recipe = Named("gallery-collections");
  const RecipeAlbums albums = RunAlbumRecipe(recipe, "lisa", fetch.Callback());
  EXPECT_TRUE(albums.errors.empty()) << ::testing::PrintToString(albums.errors);
  EXPECT_EQ(albums.rows, (std::vector<RecipeAlbumRow>{{"精选", "3", "http://gallery.emu/collections/lisa-first"},
                                                      {"最爱", "3", "http://gallery.emu/collections/lisa-last"}}));
  EXPECT_EQ(albums.owner, "丽莎");

  const RecipePhotos first = RunPhotoRecipe(recipe, "demo", "http://gallery.emu/collections/demo-first", "精选",
                                            fetch.Callback());
  EXPECT_TRUE(first.errors.empty()) << ::testing::PrintToString(first.errors);
  const std::string full = "http://img.gallery.emu/full/";
  EXPECT_EQ(first.rows, (std::vector<RecipePhotoRow>{{"断桥残雪", full + "100101.png"},
                                                     {"全家福", full + "100201.png"},
                                                     {"小笼包", full + "100301.png"},
                                                     {"合影", full + "100401.png"}}));
  // The "load more" link is query-only: it resolves against the collection's own address.
  EXPECT_EQ(fetch.Asked().back(), "http://gallery.emu/collections/demo-first?cursor=3");
}

TEST_F(GalleryRecipes, AnUnknownUserGivesAnErrorNamingTheRuleAndNoRows) {
  const RecipeAlbums albums = RunAlbumRecipe(Named("gallery"), "nobody", fetch.Callback());
  EXPECT_TRUE(albums.rows.empty());
  ASSERT_EQ(albums.errors.size(), 1u);
  EXPECT_EQ(albums.errors[0], kRecipes + "/gallery.ini:9: address: cannot fetch "
                                         "http://gallery.emu/u/nobody/albums?page=1: HTTP status 404");
}

TEST_F(GalleryRecipes, CheckReportTellsEachRuleWhatItMatched) {
  const std::string report =
      RecipeCheckReport(Named("gallery"), RecipeCheck{"demo", 2, std::nullopt}, fetch.Callback());
  for (const char* line : {
           "Albums of user \"demo\":\n",
           "  line 9, address (page 1): fetched http://gallery.emu/u/demo/albums?page=1 (",
           "  line 13, between (page 1): kept ",
           "  line 14, split (page 2): 2 entries\n",
           "  line 15, field name (page 1): found in 2 of 2 entries\n      \"西湖游记\"\n      \"家人\"\n",
           "  line 12, next (page 2): not on this page: the walk ends\n",
           "  line 19, owner (page 1): the owner\n      \"演示用户\"\n",
           "  Owner: \"演示用户\"\n  4 albums:\n    1. 西湖游记 | 9 | http://gallery.emu/album/1001\n",
           "\nPictures of album 2 \"家人\" (http://gallery.emu/album/1002):\n",
           // The samples are the values as cut, before they are made whole.
           "  line 28, field address (page 1): found in 6 of 6 entries\n"
           "      \"//img.gallery.emu/full/100201.png\"\n",
           "    3.  | http://img.gallery.emu/full/100203.png\n",
           "  6 pictures:\n",
       })
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n---\n" << report;
  EXPECT_EQ(report.find("Errors"), std::string::npos) << report;
}

}  // namespace
}  // namespace moque
