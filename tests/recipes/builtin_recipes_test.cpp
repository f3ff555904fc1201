// Three of the built-in readers written as recipes give exactly the rows of the readers on
// the emulator's pages, fixtures and demo data alike, paging included.
#include <gtest/gtest.h>

#include "state/app_state.h"
#include "recipes/recipe.h"
#include "support/emulated_reading.h"
#include "support/recipe_fetch.h"
#include "text/text_ops.h"

namespace moque {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Case {
  std::string kind;  // the built-in kind's key
  emulator::DataSet set;
  std::vector<std::string> users;
  size_t minAlbums;  // the first user's, so that an emptied emulator cannot pass
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.kind << (c.set == emulator::DataSet::Demo ? " demo" : " fixtures");
}

class BuiltInAsRecipe : public ::testing::TestWithParam<Case> {};

TEST_P(BuiltInAsRecipe, GivesTheReadersAlbumAndPictureRows) {
  const Case& c = GetParam();
  std::vector<std::string> errors;
  const std::optional<Recipe> recipe =
      LoadRecipe(std::string(MOQUE_FIXTURE_DIR) + "/recipes/" + c.kind + ".ini", &errors);
  ASSERT_TRUE(recipe) << ::testing::PrintToString(errors);

  test::EmulatedReading run(c.set);
  test::RecipeHttpFetch fetch;
  size_t pictures = 0;
  for (const std::string& user : c.users) {
    run.ReadAlbums(user, c.kind);
    const RecipeAlbums albums = RunAlbumRecipe(*recipe, user, fetch.Callback());
    Rows recipeAlbums;
    for (const RecipeAlbumRow& row : albums.rows) recipeAlbums.push_back({row.name, row.count, row.address});
    ASSERT_EQ(recipeAlbums, run.AlbumRows()) << user << ::testing::PrintToString(albums.errors);
    EXPECT_EQ(albums.owner, run.state->OwnerName.Get()) << user;
    if (user == c.users.front()) {
      EXPECT_GE(recipeAlbums.size(), c.minAlbums) << user;
    }

    for (int k = 0; k < static_cast<int>(albums.rows.size()); ++k) {
      run.ReadAlbum(k);
      const RecipeAlbumRow& album = albums.rows[k];
      const RecipePhotos photos = RunPhotoRecipe(*recipe, user, album.address, album.name, fetch.Callback());
      Rows recipePhotos;
      for (const RecipePhotoRow& row : photos.rows)
        recipePhotos.push_back({row.title, SanitizeFileName(album.name), row.address});
      EXPECT_EQ(recipePhotos, run.PhotoRows()) << user << " album " << k << ::testing::PrintToString(photos.errors);
      pictures += photos.rows.size();
    }
  }
  EXPECT_GT(pictures, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BuiltInAsRecipe,
    ::testing::Values(Case{"google", emulator::DataSet::Fixtures, {"kaixin", "nobody"}, 4},
                      Case{"google", emulator::DataSet::Demo, {"demo", "lisa"}, 4},
                      Case{"sohu", emulator::DataSet::Fixtures, {"aming", "nobody"}, 5},
                      Case{"sohu", emulator::DataSet::Demo, {"demo", "lisa"}, 4},
                      // huanhuan's space answers every index page with the first one.
                      Case{"baidu", emulator::DataSet::Fixtures, {"xiaolan", "huanhuan", "nobody"}, 5},
                      Case{"baidu", emulator::DataSet::Demo, {"demo", "lisa"}, 4}),
    [](const ::testing::TestParamInfo<Case>& info) {
      return info.param.kind + (info.param.set == emulator::DataSet::Demo ? "_demo" : "_fixtures");
    });

}  // namespace
}  // namespace moque
