// Reading recipe files: what a good one gives, and that every mistake is named by file,
// line and rule while the other files of the folder still load.
#include <gtest/gtest.h>

#include "recipes/recipe.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// Line numbers below count from the first line of this text.
const std::string kGood =
    "[recipe]\n"                                           // 1
    "key = shop\n"                                         // 2
    "name = NAME\n"                                        // 3
    "encoding = gbk\n"                                     // 4
    "[albums]\n"                                           // 5
    "address = https://s.example/{user}/a?p={page}\n"      // 6
    "pages = 2..9\n"                                       // 7
    "split = <li\n"                                        // 8
    "field name = <b>|</b>\n"                              // 9
    "field address = href=\"|\"\n"                         // 10
    "[photos]\n"                                           // 11
    "address = {album}\n"                                  // 12
    "between = <ul>|</ul>\n"                               // 13
    "split end = </li>\n"                                  // 14
    "field address = src='|'\\s\n"                         // 15
    "replace address = a\\|b|\n"                           // 16
    "field title = alt=\"|\"\n";                           // 17

// The Chinese name is a GBK literal in this source while ParseRecipe takes UTF-8 text, so it is
// converted on its way in and kGood itself stays plain ASCII.
std::string Good() { return ReplaceSubtext(kGood, "NAME", GbkToUtf8("画廊"), true); }

// kGood with its line `line` replaced by `text` ("" removes it, and the lines after it move up).
std::string WithLine(int line, const std::string& text) {
  // kGood has no blank lines, so besides the piece a split may leave after the last newline, only
  // the replaced line can be empty when the loop below filters.
  std::vector<std::string> lines = SplitText(Good(), "\n");
  lines[line - 1] = text;
  std::string out;
  for (const std::string& l : lines)
    if (!l.empty()) out += l + "\n";
  return out;
}

TEST(RecipeLoad, AGoodRecipeGivesItsRulesInFileOrder) {
  std::vector<std::string> errors;
  // The three bytes in front are the UTF-8 byte order mark. It must not stick to "[recipe]", or
  // the first header would not be recognised, and it must not shift the line numbers.
  const std::optional<Recipe> recipe = ParseRecipe("\xEF\xBB\xBF" + Good(), "shop.ini", &errors);
  // Ends the test on failure, because the lines below read through the optional.
  ASSERT_TRUE(recipe) << ::testing::PrintToString(errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(recipe->key, "shop");
  EXPECT_EQ(recipe->name, "画廊");  // GBK in the core
  EXPECT_FALSE(recipe->utf8Pages);
  ASSERT_EQ(recipe->albums.rules.size(), 5u);
  const RecipeRule& pages = recipe->albums.rules[1];
  EXPECT_EQ(pages.kind, RecipeRuleKind::Pages);
  EXPECT_EQ(pages.firstPage, 2);
  EXPECT_EQ(pages.lastPage, 9);
  ASSERT_EQ(recipe->photos.rules.size(), 6u);
  const RecipeRule& field = recipe->photos.rules[3];
  EXPECT_EQ(field.kind, RecipeRuleKind::Field);
  EXPECT_EQ(field.line, 15);
  EXPECT_EQ(field.word, "field address");
  EXPECT_EQ(field.second, "' ");  // \s keeps the blank the line's end would lose
  const RecipeRule& replace = recipe->photos.rules[4];
  EXPECT_EQ(replace.field, "address");
  EXPECT_EQ(replace.first, "a|b");  // an escaped bar is no separator
  // An empty second half is allowed for a replace rule and deletes what the first half matches,
  // whereas "between" needs both halves non-empty.
  EXPECT_EQ(replace.second, "");
  EXPECT_EQ(recipe->photos.rules[2].kind, RecipeRuleKind::SplitEnd);
}

TEST(RecipeLoad, EveryMistakeNamesFileLineAndRule) {
  // `errors` lists complete messages, compared character by character, so rewording a message in
  // the parser means changing it here too.
  struct Case {
    std::string text;
    std::vector<std::string> errors;
  };
  const std::vector<Case> cases = {
      {WithLine(2, ""), {"r.ini:1: key: missing"}},
      {WithLine(3, ""), {"r.ini:1: name: missing"}},
      {WithLine(2, "key = a b"), {"r.ini:2: key: a key is 1 to 40 letters, digits, '-' or '_'"}},
      {WithLine(2, "key = 42"), {"r.ini:2: key: a key of digits alone would stand for a kind's number"}},
      {WithLine(4, "encoding = latin1"), {"r.ini:4: encoding: the encoding is utf-8 or gbk"}},
      {WithLine(9, "fetch = http://x/"), {"r.ini:9: fetch: unknown rule"}},
      {WithLine(9, "field colour = <b>|</b>"), {"r.ini:9: field colour: unknown field (name, count, address)"}},
      {WithLine(17, "field count = <b>|</b>"), {"r.ini:17: field count: unknown field (title, address)"}},
      {WithLine(6, "address = https://s.example/all?p={page}"), {"r.ini:6: address: the template has no {user}"}},
      {WithLine(6, "address = https://s.example/{user}/{who}"), {"r.ini:6: address: unknown placeholder {who}"}},
      {WithLine(6, "address = file:///etc/{user}"), {"r.ini:6: address: only http:// and https:// addresses are fetched"}},
      {WithLine(6, "address = /{user}/a"), {"r.ini:6: address: the template must begin with http:// or https://"}},
      {WithLine(6, "address = https://{user}.s.example/a"),
       {"r.ini:6: address: {user} may stand in the path or the query, not in the host"}},
      {WithLine(6, "address = https://{user}@s.example/a"),
       {"r.ini:6: address: {user} may stand in the path or the query, not in the host"}},
      {WithLine(12, "address = https://s.example/pics"),
       {"r.ini:12: address: the template names no album: use {album} or {name}"}},
      {WithLine(7, "pages = 9..2"), {"r.ini:7: pages: needs FIRST..LAST, 0 <= FIRST <= LAST, at most 500 pages"}},
      {WithLine(7, "pages = 1..501"), {"r.ini:7: pages: needs FIRST..LAST, 0 <= FIRST <= LAST, at most 500 pages"}},
      {WithLine(7, "pages = lots"), {"r.ini:7: pages: needs FIRST..LAST, 0 <= FIRST <= LAST, at most 500 pages"}},
      {WithLine(7, ""), {"r.ini:6: address: {page} needs pages = FIRST..LAST"}},
      {WithLine(7, "next = more"), {"r.ini:7: next: a page walk needs its bound: pages = FIRST..LAST",
                                    "r.ini:6: address: {page} needs pages = FIRST..LAST"}},
      {WithLine(13, "owner = <h1>|</h1>"),
       {"r.ini:13: owner: the owner is read from the album list: it belongs in [albums]"}},
      {WithLine(7, "owner = <h1>"), {"r.ini:7: owner: needs START|END, both non-empty",
                                     "r.ini:6: address: {page} needs pages = FIRST..LAST"}},
      {WithLine(13, "between = <ul>"), {"r.ini:13: between: needs START|END, both non-empty"}},
      {WithLine(13, "between = |</ul>"), {"r.ini:13: between: needs START|END, both non-empty"}},
      {WithLine(16, "replace address = |x"), {"r.ini:16: replace address: needs A|B with a non-empty A"}},
      {WithLine(8, ""), {"r.ini:8: field name: comes before split: fields are cut from each entry",
                         "r.ini:9: field address: comes before split: fields are cut from each entry",
                         "r.ini:5: [albums]: no split rule: the entries are not marked"}},
      {WithLine(10, ""), {"r.ini:5: [albums]: no field address"}},
      {WithLine(10, "between = <a|</a>"), {"r.ini:10: between: after split only field and replace FIELD rules apply",
                                           "r.ini:5: [albums]: no field address"}},
      {WithLine(9, "field address = <b>|</b>"), {"r.ini:10: field address: given twice in [albums]"}},
      {WithLine(5, "[album]"), {"r.ini:5: [album]: unknown section ([recipe], [albums] or [photos])",
                                "r.ini: [albums]: the section is missing"}},
      {WithLine(11, "[albums]"), {"r.ini:11: [albums]: the section is given twice", "r.ini: [photos]: the section is missing"}},
      {WithLine(4, "just text"), {"r.ini:4: not a rule: RULE = VALUE"}},
      {"key = early\n" + Good(), {"r.ini:1: key: comes before any section"}},
      {WithLine(3, "name = \xFF\xFE"), {"r.ini:3: name: the value is not UTF-8 text with a GBK form"}},
      {"", {"r.ini: [recipe]: the section is missing", "r.ini: [albums]: the section is missing",
            "r.ini: [photos]: the section is missing"}},
  };
  for (const Case& c : cases) {
    // A fresh list for each case, so that a message left by one case cannot satisfy the next.
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseRecipe(c.text, "r.ini", &errors)) << c.text;
    // Line-less errors come after the line-wise ones, in the order the file is checked.
    for (const std::string& expected : c.errors)
      EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end())
          << expected << "\nin " << ::testing::PrintToString(errors) << "\nfor\n" << c.text;
    // The search above shows only that the expected messages are present. Equal counts rule out
    // extra ones, such as a follow-on error for a rule already reported.
    EXPECT_EQ(errors.size(), c.errors.size()) << ::testing::PrintToString(errors) << "\nfor\n" << c.text;
  }
}

TEST(RecipeLoad, ABadFileNeverStopsTheOthers) {
  test::TempFolder folder;
  test::WriteWholeFile(folder.File("a-good.ini"), Good());
  test::WriteWholeFile(folder.File("b-bad.ini"), WithLine(9, "frobnicate = 1"));
  // Same key as a-good.ini. The first file by name keeps the key and the later one is refused,
  // with the error at its own key line, 2.
  test::WriteWholeFile(folder.File("c-same-key.ini"), Good());
  // The capital extension checks that the .ini test ignores case; this file has to load as the
  // second recipe.
  test::WriteWholeFile(folder.File("d-other.INI"), ReplaceSubtext(Good(), "key = shop", "key = other", true));
  test::WriteWholeFile(folder.File("notes.txt"), "not a recipe");
  // The length is passed because the text begins with a NUL, at which a plain C string would end.
  // The 12 bytes are NUL, 0x01, the eight of "[recipe]", a newline and a NUL.
  test::WriteWholeFile(folder.File("e-binary.ini"), std::string("\0\x01[recipe]\n\0", 12));
  // A folder with a recipe's extension is not skipped silently: it is reported as unreadable,
  // without a line number.
  std::filesystem::create_directory(folder.File("f-folder.ini"));

  const RecipeFolder loaded = LoadRecipeFolder(folder.Path().string());
  // Only a-good.ini and d-other.INI are left, in name order. The test must stop here if the count
  // differs, as both are indexed below.
  ASSERT_EQ(loaded.recipes.size(), 2u);
  EXPECT_EQ(loaded.recipes[0].key, "shop");
  EXPECT_EQ(loaded.recipes[0].file, folder.File("a-good.ini"));
  EXPECT_EQ(loaded.recipes[1].key, "other");
  const std::vector<std::string>& errors = loaded.errors;
  EXPECT_NE(std::find(errors.begin(), errors.end(), folder.File("b-bad.ini") + ":9: frobnicate: unknown rule"),
            errors.end());
  EXPECT_NE(std::find(errors.begin(), errors.end(),
                      folder.File("c-same-key.ini") + ":2: key: another recipe already has the key shop"),
            errors.end());
  EXPECT_NE(std::find(errors.begin(), errors.end(), folder.File("f-folder.ini") + ": cannot be read"), errors.end());
  // A good file must not be blamed for its neighbours; even the duplicate-key message names the
  // key, not the file that holds it.
  for (const std::string& error : errors) EXPECT_EQ(error.find("a-good"), std::string::npos) << error;

  // A folder that does not exist counts as one without recipes: nothing is loaded and nothing is
  // reported.
  EXPECT_TRUE(LoadRecipeFolder(folder.File("missing")).recipes.empty());
  EXPECT_TRUE(LoadRecipeFolder(folder.File("missing")).errors.empty());
}

TEST(RecipeLoad, TheReadmeExampleIsAGoodRecipe) {
  const std::string readme = test::ReadWholeFile(std::string(MOQUE_FIXTURE_DIR) + "/../../README.md");
  const size_t section = readme.find("## Site recipes");
  ASSERT_NE(section, std::string::npos);
  // `at` is the newline just before the first line indented by four blanks, which is how Markdown
  // marks a code block.
  size_t at = readme.find("\n    ", section);
  std::string example;
  // On each turn `at` is the newline ending the line before. The block goes on while the next line
  // is indented or empty and ends at the first line of ordinary text. If no block was found, the
  // example stays empty and the parse below fails the test.
  while (at != std::string::npos && (readme.compare(at + 1, 4, "    ") == 0 || readme.compare(at + 1, 1, "\n") == 0)) {
    const size_t end = readme.find('\n', at + 1);
    // The indentation is copied too, so the parser has to accept rules with blanks in front. On a
    // last line without a newline `end` is npos: substr stops at the end of the text and the loop
    // ends.
    example += readme.substr(at + 1, end - at - 1) + "\n";
    at = end;
  }
  std::vector<std::string> errors;
  const std::optional<Recipe> recipe = ParseRecipe(example, "README.md", &errors);
  ASSERT_TRUE(recipe) << ::testing::PrintToString(errors) << "\n" << example;
  EXPECT_EQ(recipe->key, "gallery");
  // Tied to the README: adding or removing a photo rule in its example changes this number.
  EXPECT_EQ(recipe->photos.rules.size(), 7u);
}

TEST(RecipeLoad, AFileOverOneMebibyteIsNotRead) {
  test::TempFolder folder;
  // The filler alone is exactly 1 MiB (1 << 20 bytes), so the recipe in front of it is what takes
  // the file over the limit.
  test::WriteWholeFile(folder.File("big.ini"), Good() + std::string(1 << 20, ';'));
  std::vector<std::string> errors;
  EXPECT_FALSE(LoadRecipe(folder.File("big.ini"), &errors));
  // Comparing the whole list shows that the file is refused as a whole, with no line number and no
  // parse errors besides.
  EXPECT_EQ(errors, std::vector<std::string>{folder.File("big.ini") + ": is larger than 1 MiB"});
}

}  // namespace
}  // namespace moque
