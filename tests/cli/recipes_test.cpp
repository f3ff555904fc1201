// Site recipes in moque-cli, end to end against the emulator's demo gallery: `recipe check`
// with and without a saved page, and a recipe's key as --kind for listing and downloading.
#include <gtest/gtest.h>

#include "cli/cli_harness.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque::test {
namespace {

namespace fs = std::filesystem;

// Runs the program on the gallery recipe from data/recipes and judges it by its exit status, its
// output and the requests the emulator counted. Each test gets its own CliFixture, whose folder
// holds the pages and recipes that Write puts there and whose emulator answers for gallery.emu.
// The first three tests try the recipe with "recipe check"; the last one puts it in the folder's
// "sources" and uses its key as a kind. Line numbers in the expected messages are those of
// gallery.ini, so adding or removing lines there breaks these tests.
const std::string kGallery = std::string(MOQUE_FIXTURE_DIR) + "/../../data/recipes/gallery.ini";

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliRecipes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.Ready()); }
  // Returns the full path, ready to pass as an argument. The name may include a subfolder, which
  // the test creates first, as is done for "sources".
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (fixture_.Folder() / name).string();
    WriteWholeFile(path, text);
    return path;
  }
  CliFixture fixture_;
};

TEST_F(CliRecipes, CheckShowsEveryRuleAgainstTheSiteThenTheAlbumsPictures) {
  const CliResult result = fixture_.Run({"recipe", "check", kGallery, "--user", "demo", "--album", "3"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  for (const std::string& line :
       {std::string("  line 9, address (page 1): fetched http://gallery.emu/u/demo/albums?page=1 ("),
        std::string("  line 9, address (page 2): fetched http://gallery.emu/u/demo/albums?page=2 ("),
        std::string("  line 14, split (page 1): 2 entries"), std::string("  4 albums:"),
        GbkToUtf8("Pictures of album 3 \"美食记录\" (http://gallery.emu/album/1003):"), std::string("  12 pictures:")})
    EXPECT_TRUE(Holds(result.out, line)) << line << "\n" << result.out;
  EXPECT_EQ(fixture_.Emulator().CountRequests("gallery.emu"), 4);  // two list pages, two album pages
}

TEST_F(CliRecipes, CheckWithASavedPageFetchesNothing) {
  const std::string grid =
      "<title>Saver 的相册 · Gallery</title><main class=\"album-grid\"><article class=\"album-card\"><a href=\"/album/7\">"
      "<h3 class=\"album-card__title\">Saved</h3><span class=\"album-card__count\">3</span></a></article></main>";
  // The count starts from here, so the empty request list at the end speaks for both runs below.
  fixture_.Emulator().ClearRequests();
  CliResult result =
      fixture_.Run({"recipe", "check", kGallery, "--user", "demo", "--page", Write("grid.html", GbkToUtf8(grid))});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // The card's relative link "/album/7" comes out as a full address on the recipe's site, even
  // though the page was read from disk.
  EXPECT_TRUE(Holds(result.out, "    1. Saved | 3 | http://gallery.emu/album/7\n")) << result.out;
  EXPECT_TRUE(Holds(result.out, "  Owner: \"Saver\"\n")) << result.out;

  // A page without the grid's marker: the rule is named, and the check fails.
  result = fixture_.Run({"recipe", "check", kGallery, "--user", "demo", "--page", Write("other.html", "<p>hi</p>")});
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_TRUE(Holds(result.out, "gallery.ini:13: between: page 1: marker")) << result.out;
  EXPECT_TRUE(fixture_.Emulator().Requests().empty());
}

TEST_F(CliRecipes, ARecipeThatCannotLoadIsNamedByFileLineAndRule) {
  std::string text = ReadWholeFile(kGallery);
  // Misspells one rule's name without adding or removing a line, so the error must point at the
  // line where that rule stands, 26.
  text = ReplaceSubtext(text, "split = <figure class=\"photo\">", "splat = <figure class=\"photo\">", true);
  const std::string path = Write("broken.ini", text);
  const CliResult result = fixture_.Run({"recipe", "check", path, "--user", "demo"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Holds(result.out, path + ":26: splat: unknown rule")) << result.out;
  EXPECT_TRUE(fixture_.Emulator().Requests().empty());
}

TEST_F(CliRecipes, ARecipesKeyIsAKindForListingAndDownloading) {
  fs::create_directory(fixture_.Folder() / "sources");
  Write("sources/gallery.ini", ReadWholeFile(kGallery));
  Write("sources/zz-bad.ini", "[recipe]\nname = no key\n");

  CliResult result = fixture_.Run({"albums", "--kind", "gallery", "--user", "demo", "--json"});
  EXPECT_EQ(result.status, 0) << result.err;
  int albums = 0;
  // The comparison adds 1 for an album line and 0 for other types, such as the owner's.
  for (const auto& line : result.Json()) albums += line["type"] == "album";
  EXPECT_EQ(albums, 4) << result.out;
  EXPECT_TRUE(Holds(result.err, "zz-bad.ini")) << result.err;  // logged, and the good one still loaded

  const fs::path dir = fixture_.Folder() / "pictures";
  result = fixture_.Run({"download", "--kind", "gallery", "--user", "demo", "--albums", "3", "--dir", dir.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  const fs::path album = dir / "demo" / GbkToUtf8("美食记录");
  int files = 0;
  // Iterating a missing folder would throw; with this check a failed download shows as a count of
  // 0 instead.
  if (fs::exists(album))
    for (const auto& entry : fs::directory_iterator(album)) files += entry.path().extension() == ".png";
  EXPECT_EQ(files, 12);

  result = fixture_.Run({"albums", "--kind", "nope", "--user", "demo"});
  // Status 2 marks a wrong argument, unlike the 1 that a failed check gives.
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(Holds(result.err, "or a recipe's: gallery")) << result.err;
}

}  // namespace
}  // namespace moque::test
