// Running recipes over pages held in memory: addresses made whole, the bounded page walk,
// markers never found reported by file, line and rule, and nothing fetched but http(s).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>

#include "recipes/recipe.h"
#include "recipes/recipe_text.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// A site in memory that keeps every address it was asked for.
struct Site {
  // Page text by full address. The lookup is exact, so a query or a closing slash makes a
  // different page.
  std::map<std::string, std::string> pages;
  // Addresses in the order they were requested, including those that got a 404. Tests that run
  // several walks on one site clear it in between.
  std::vector<std::string> asked;
  RecipeFetch Fetch() {
    // The function holds a pointer to this Site, so the Site must outlive it and stay where it is.
    // Pages changed later are seen by the next request.
    return [this](const std::string& address) {
      // Noted before the lookup, so that a request for a missing page shows up as well.
      asked.push_back(address);
      auto it = pages.find(address);
      if (it == pages.end()) return FetchResult{false, {}, "HTTP status 404", {}};
      return FetchResult{true, it->second, {}, {}};
    };
  }
};

Recipe Parse(const std::string& albums, const std::string& photos = "address = {album}\nsplit = <p>\n"
                                                                    "field address = [|]\n") {
  std::vector<std::string> errors;
  std::optional<Recipe> recipe =
      ParseRecipe("[recipe]\nkey = t\nname = T\nencoding = gbk\n[albums]\n" + albums + "[photos]\n" + photos, "t.ini",
                  &errors);
  // ASSERT cannot be used in a function that returns a value. The failure is recorded here and an
  // empty recipe is returned, so the caller never reads an empty optional.
  EXPECT_TRUE(recipe) << ::testing::PrintToString(errors);
  return recipe.value_or(Recipe{});
}

std::vector<std::string> Names(const RecipeAlbums& albums) {
  std::vector<std::string> names;
  for (const RecipeAlbumRow& row : albums.rows) names.push_back(row.name);
  return names;
}

TEST(RecipeAddresses, PageAddressesAreMadeWholeAgainstThePage) {
  // The base has a query and a fragment on purpose: a relative path must drop both and replace the
  // last segment, so "7/photos" takes the place of "albums".
  const std::string base = "https://s.example/u/me/albums?page=2#top";
  // A lone "#grid" means the same page, so the query stays and the fragment goes. An empty
  // reference stays empty instead of becoming the page's own address, which lets a missing address
  // be told from a real one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://other.example/a", "http://other.example/a"},
      {"//cdn.example/p/1.jpg", "https://cdn.example/p/1.jpg"},
      {"/album/7", "https://s.example/album/7"},
      {"?page=3", "https://s.example/u/me/albums?page=3"},
      {"#grid", "https://s.example/u/me/albums?page=2"},
      {"7/photos", "https://s.example/u/me/7/photos"},
      {"  /padded  ", "https://s.example/padded"},
      {"javascript:alert(1)", "javascript:alert(1)"},  // kept as written, then refused
      {"", ""},
  };
  for (const auto& [reference, whole] : cases) EXPECT_EQ(ResolveRecipeAddress(base, reference), whole) << reference;
  // A host without a path still gets its slash before the name; in the next line the query is
  // dropped first.
  EXPECT_EQ(ResolveRecipeAddress("http://s.example", "a.jpg"), "http://s.example/a.jpg");
  EXPECT_EQ(ResolveRecipeAddress("http://s.example?x=1", "a.jpg"), "http://s.example/a.jpg");
}

TEST(RecipeAddresses, FilledValuesCannotChangeTheAddressShape) {
  // The user value tries to end the host early, but "/", "?", "#", "@", ":" and "%" come out as
  // %2F, %3F, %23, %40, %3A and %25. The line break in the name becomes %0D%0A. {album} is the
  // exception: it is an address already and goes in unchanged.
  const std::string filled = FillTemplate("http://{user}.s.example/{name}?p={page}&a={album}",
                                          {{"user", "evil.example/x?y#z@w:v%"},
                                           {"name", "a b\r\n"},
                                           {"page", "3"},
                                           {"album", "http://s.example/a/1"}});
  EXPECT_EQ(filled, "http://evil.example%2Fx%3Fy%23z%40w%3Av%25.s.example/a%20b%0D%0A?p=3&a=http://s.example/a/1");
  // An unknown placeholder and one without its closing brace are left as written.
  EXPECT_EQ(FillTemplate("http://s.example/{unknown}/{user", {{"user", "u"}}), "http://s.example/{unknown}/{user");
  // In the query a value stays one value: "&", "=" and "+" are escaped there, not in the path.
  EXPECT_EQ(FillTemplate("http://s.example/{user}/?u={user}", {{"user", "a&b=c+d"}}),
            "http://s.example/a&b=c+d/?u=a%26b%3Dc%2Bd");
}

TEST(RecipeWalk, NumberedPagesStopAtTheBoundARepeatOrAnEmptyPage) {
  Site site;
  // The names differ from page to page but the address is the same on each. Three rows from pages
  // 2 to 4 thus also show that rows with equal addresses are not merged.
  for (int p = 1; p <= 6; ++p)
    site.pages["http://s.example/me?p=" + std::to_string(p)] = "<li><b>a" + std::to_string(p) + "</b>[/x]";
  const std::string rules = "address = http://s.example/{user}?p={page}\nsplit = <li>\n"
                            "field name = <b>|</b>\nfield address = [|]\n";

  const RecipeAlbums bounded = RunAlbumRecipe(Parse(rules + "pages = 2..4\n"), "me", site.Fetch());
  EXPECT_EQ(Names(bounded), (std::vector<std::string>{"a2", "a3", "a4"}));
  EXPECT_EQ(bounded.pagesFetched, 3);
  EXPECT_TRUE(bounded.errors.empty()) << ::testing::PrintToString(bounded.errors);
  EXPECT_EQ(bounded.rows[0].address, "http://s.example/x");

  // Page 3 becomes a copy of page 2. The walk has to fetch it to notice, then ends without adding
  // its rows, long before the bound of 500.
  site.pages["http://s.example/me?p=3"] = site.pages["http://s.example/me?p=2"];
  const RecipeAlbums repeated = RunAlbumRecipe(Parse(rules + "pages = 1..500\n"), "me", site.Fetch());
  EXPECT_EQ(Names(repeated), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(repeated.trace.back().what, "page 3 repeats the page before it: the walk ends");

  // Page 3 would give errors of its own if it were read. The exact error list below therefore
  // proves that the walk ended at page 2, where the split marker is missing.
  site.pages["http://s.example/me?p=3"] = "<li>no name, no address";
  site.pages["http://s.example/me?p=2"] = "nothing here";
  const RecipeAlbums empty = RunAlbumRecipe(Parse(rules + "pages = 1..500\n"), "me", site.Fetch());
  EXPECT_EQ(Names(empty), (std::vector<std::string>{"a1"}));
  EXPECT_EQ(empty.errors, (std::vector<std::string>{"t.ini:7: split: page 2: marker \"<li>\" never found"}));
}

TEST(RecipeWalk, NextMarkerAndNextLinkLeadTheWalk) {
  Site site;
  // Each link is resolved against the page it stands on: "p/2" under /me/ gives /me/p/2, and "3"
  // on that page gives /me/p/3, which has no link and ends the walk.
  site.pages["http://s.example/me/"] = "<li><b>a</b>[/1] <a next href='p/2'>more</a>";
  site.pages["http://s.example/me/p/2"] = "<li><b>b</b>[/2] <a next href='3'>more</a>";
  site.pages["http://s.example/me/p/3"] = "<li><b>c</b>[/3]";
  // This copy still contains ">more<", so the marked walk goes on to ask for index/2, which does
  // not exist.
  site.pages["http://s.example/me/index/1"] = site.pages["http://s.example/me/p/2"];
  const std::string rules = "address = http://s.example/{user}/\nsplit = <li>\nfield name = <b>|</b>\n"
                            "field address = [|]\npages = 0..9\n";
  const RecipeAlbums linked = RunAlbumRecipe(Parse(rules + "next link = next href='|'\n"), "me", site.Fetch());
  EXPECT_EQ(Names(linked), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(linked.trace.back().what, "no link on this page: the walk ends");

  // The linked walk used the same site, and its requests must not count in the comparison below.
  site.asked.clear();
  // "next" only says whether another page follows; "more" builds its address. Page 0 is the start
  // address, so the numbers filled in are 1 and 2. Resolved against the latest page, the last
  // request would have been /me/index/index/2.
  const RecipeAlbums marked =
      RunAlbumRecipe(Parse(rules + "next = >more<\nmore = index/{page}\n"), "me", site.Fetch());
  EXPECT_EQ(Names(marked), (std::vector<std::string>{"a", "b"}));
  // The page numbers begin at the bound's first; "more" is relative to the walk's first page.
  EXPECT_EQ(site.asked, (std::vector<std::string>{"http://s.example/me/", "http://s.example/me/index/1",
                                                  "http://s.example/me/index/2"}));
}

TEST(RecipeRun, MarkersNeverFoundAreNamedByFileLineAndRule) {
  Site site;
  // The second entry has an address but no name, for the partly filled case below.
  site.pages["http://s.example/me"] = "<ul><li><b>a</b>[/1]<li>[/2]</ul>";
  const RecipeAlbums missing =
      RunAlbumRecipe(Parse("address = http://s.example/{user}\nbetween = <ol>|</ol>\nsplit = <li>\n"
                           "field address = [|]\n"),
                     "me", site.Fetch());
  EXPECT_TRUE(missing.rows.empty());
  // Once "between" fails there is no text left to cut, so the rules after it add no errors of
  // their own.
  EXPECT_EQ(missing.errors, (std::vector<std::string>{"t.ini:7: between: page 1: marker \"<ol>\" never found"}));

  const RecipeAlbums partly = RunAlbumRecipe(
      Parse("address = http://s.example/{user}\nbetween = <ul>|</ul>\nsplit = <li>\nfield name = <b>|</b>\n"
            "field address = [|]\n"),
      "me", site.Fetch());
  // An entry without a name keeps its row with the name empty. Row values stand in the order name,
  // count, address.
  EXPECT_EQ(partly.rows, (std::vector<RecipeAlbumRow>{{"a", "", "http://s.example/1"}, {"", "", "http://s.example/2"}}));
  // Misses of a field are gathered into one message for the page, with their number out of its
  // entries.
  EXPECT_EQ(partly.errors,
            (std::vector<std::string>{"t.ini:9: field name: page 1: marker \"<b>\" never found in 1 of 2 entries"}));
}

// The owner's name comes from the first page wherever its rule stands; a missing marker is an
// error of its own and the rows still come.
TEST(RecipeRun, TheOwnerIsReadFromTheFirstPage) {
  Site site;
  // The line break and the blank after it must come out as a single blank in the owner's name.
  site.pages["http://s.example/me?p=1"] = "<h1>Me\r\n Myself</h1><li>[/1]<a>next</a>";
  site.pages["http://s.example/me?p=2"] = "<h1>Not me</h1><li>[/2]";
  const Recipe recipe = Parse("address = http://s.example/{user}?p={page}\npages = 1..2\nsplit = <li>\n"
                              "field address = [|]\nowner = <h1>|</h1>\n");
  const RecipeAlbums albums = RunAlbumRecipe(recipe, "me", site.Fetch());
  EXPECT_EQ(albums.owner, "Me Myself");
  EXPECT_EQ(albums.rows.size(), 2u);
  EXPECT_TRUE(albums.errors.empty()) << ::testing::PrintToString(albums.errors);

  // Page 2 still has its heading, so the empty owner below shows that later pages do not fill in
  // for the first.
  site.pages["http://s.example/me?p=1"] = "<li>[/1]";
  const RecipeAlbums unnamed = RunAlbumRecipe(recipe, "me", site.Fetch());
  EXPECT_EQ(unnamed.owner, "");
  EXPECT_EQ(unnamed.rows.size(), 2u);
  EXPECT_EQ(unnamed.errors, (std::vector<std::string>{"t.ini:10: owner: page 1: marker \"<h1>\" never found"}));
}

TEST(RecipeRun, SplitMarksWhereEntriesBeginOrEnd) {
  Site site;
  const Recipe begins = Parse("address = http://s.example/{user}\nsplit = ;\nfield address = [|]\n");
  const Recipe ends = Parse("address = http://s.example/{user}\nsplit end = ;\nfield address = [|]\n");
  struct Case {
    std::string page;
    std::vector<std::string> begins, ends;  // the rows' addresses, less "http://s.example/"
  };
  // With "[h];[a];[b]", markers that begin entries drop the text before the first one, [h];
  // markers that end entries drop the text after the last one, [b]. In ";[a]" the only ended entry
  // is empty, has no address and gives no row.
  const std::vector<Case> cases = {
      {"[h];[a];[b]", {"a", "b"}, {"h", "a"}},
      {"[h];[a];[b];", {"a", "b"}, {"h", "a", "b"}},  // the text after the last marker is empty
      {";[a]", {"a"}, {}},
  };
  for (const Case& c : cases) {
    site.pages["http://s.example/me"] = c.page;
    // Both recipes run over the same page. Pointers are paired so that the recipes are not copied
    // along with the expected lists.
    for (const auto& [recipe, expected] : {std::pair{&begins, c.begins}, std::pair{&ends, c.ends}}) {
      std::vector<std::string> got;
      for (const RecipeAlbumRow& row : RunAlbumRecipe(*recipe, "me", site.Fetch()).rows)
        got.push_back(row.address.substr(17));
      EXPECT_EQ(got, expected) << c.page;
    }
  }
}

TEST(RecipeRun, OnlyHttpAddressesAreFetchedOrListed) {
  Site site;
  // Of six entries only [ok] becomes a web address. The other five are left out: three foreign
  // schemes, the empty [] and the last entry, which has no "[" and is therefore also the "1 of 6"
  // in the marker error.
  site.pages["http://s.example/me"] =
      "<li>[javascript:alert(1)]<li>[ftp://s.example/f]<li>[file:///etc/passwd]<li>[ok]<li>[]<li>id=../../x";
  const Recipe recipe = Parse("address = http://s.example/{user}\nsplit = <li>\nfield address = [|]\n",
                              "address = {album}\nbetween = id=|\\s\nopen = {text}\nsplit = <p>\n"
                              "field address = [|]\n");
  const RecipeAlbums albums = RunAlbumRecipe(recipe, "me", site.Fetch());
  EXPECT_EQ(albums.rows, (std::vector<RecipeAlbumRow>{{"", "", "http://s.example/ok"}}));
  EXPECT_EQ(albums.errors,
            (std::vector<std::string>{
                "t.ini:8: field address: page 1: marker \"[\" never found in 1 of 6 entries",
                "t.ini:8: field address: page 1: 5 rows left out, not http:// or https://, the first: "
                "\"javascript:alert(1)\""}));

  // An album address that is no web address is never fetched, nor is anything "open" builds from a page.
  for (const char* album : {"file:///etc/passwd", "", "http:///path"}) {
    site.asked.clear();
    const RecipePhotos photos = RunPhotoRecipe(recipe, "me", album, "n", site.Fetch());
    EXPECT_TRUE(site.asked.empty()) << album;
    ASSERT_EQ(photos.errors.size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(photos.errors[0].rfind("t.ini:10: address: not an http:// or https:// address, not fetched", 0), 0u)
        << photos.errors[0];
  }
  // What "open" takes from a page fills a part of the address; it never names another one.
  site.pages["http://s.example/me/x"] = "id=mailto:a@b.example ";
  site.asked.clear();
  const RecipePhotos opened = RunPhotoRecipe(recipe, "me", "http://s.example/me/x", "n", site.Fetch());
  EXPECT_EQ(site.asked, (std::vector<std::string>{"http://s.example/me/x", "http://s.example/me/mailto%3Aa%40b.example"}));
  EXPECT_EQ(opened.errors, (std::vector<std::string>{
                               "t.ini:12: open: cannot fetch http://s.example/me/mailto%3Aa%40b.example: HTTP status 404"}));
}

TEST(RecipeRun, ReplaceRulesCannotGrowAPageWithoutEnd) {
  Site site;
  site.pages["http://s.example/me"] = std::string(4096, 'a');
  std::string rules = "address = http://s.example/{user}\n";
  // Each rule makes the text eight times longer. From 4096 bytes the fourth reaches 16 MiB and the
  // fifth would give 128 MiB, past the limit; all eight would give 64 GiB.
  for (int k = 0; k < 8; ++k) rules += "replace = a|aaaaaaaa\n";
  const RecipeAlbums albums = RunAlbumRecipe(Parse(rules + "split = a\nfield address = a|b\n"), "me", site.Fetch());
  EXPECT_TRUE(albums.rows.empty());
  ASSERT_FALSE(albums.errors.empty());
  EXPECT_NE(albums.errors.back().find("replace: the text grew past 32 MiB"), std::string::npos);
}

// ru_maxrss is a high-water mark that never goes down, so the difference of two readings is how
// far the peak rose in between. Linux gives it in KiB, hence the factor.
long PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

// The size a rule would give is known before the text is built: a rule that would make
// hundreds of megabytes of a page, or of an album's values, never allocates them.
TEST(RecipeRun, AReplaceRuleNeverBuildsATextPastTheLimit) {
  // 256 KiB of "a", each replaced by these 1024 letters, would make 256 MiB, eight times the
  // limit.
  const std::string letters(1024, 'b');
  // `where` only labels a failure; `rules` follow the address line, so they start at t.ini:7.
  struct Case {
    const char* where;
    std::string page;
    std::string rules;
    std::string error;
  } cases[] = {
      {"page", std::string(256 << 10, 'a'), "replace = a|" + letters + "\nsplit = b\nfield address = b|c\n",
       "t.ini:7: replace: the text grew past 32 MiB"},
      {"values", "<[" + std::string(256 << 10, 'a') + "]", "split = <\nfield address = [|]\nreplace address = a|" + letters + "\n",
       "t.ini:9: replace address: the values grew past 32 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Site site;
    site.pages["http://s.example/me"] = c.page;
    const long before = PeakResidentBytes();
    const RecipeAlbums albums = RunAlbumRecipe(Parse("address = http://s.example/{user}\n" + c.rules), "me", site.Fetch());
    // The bound lies well above what the page and its copies need and at half of what the replaced
    // text would take, so building that text even once would show.
    EXPECT_LT(PeakResidentBytes() - before, 128L << 20);
    EXPECT_TRUE(albums.rows.empty());
    // A single error also shows that the rules after the refused one were not run on the text.
    EXPECT_EQ(albums.errors, std::vector<std::string>{c.error});
  }
}

TEST(RecipeRun, Utf8PagesAreCutWithTheirMarkersInGbk) {
  std::vector<std::string> errors;
  // No encoding line is given, and the page is then read as UTF-8. The recipe text itself is
  // converted because the literals here are GBK.
  const std::optional<Recipe> recipe = ParseRecipe(
      GbkToUtf8("[recipe]\nkey = u\nname = 画廊\n[albums]\naddress = http://s.example/{user}\nsplit = 《\n"
                "field name = 名：|；\nfield address = 址：|；\n[photos]\naddress = {album}\nsplit = x\n"
                "field address = x|y\n"),
      "u.ini", &errors);
  ASSERT_TRUE(recipe) << ::testing::PrintToString(errors);
  Site site;
  // The page is stored as the site would send it, in UTF-8, and has to be converted before the GBK
  // markers can match.
  site.pages["http://s.example/me"] = GbkToUtf8("《名：西湖；址：/相册/1；《名：家人；址：/2；");
  const RecipeAlbums albums = RunAlbumRecipe(*recipe, "me", site.Fetch());
  // Names come out in GBK; addresses go back to UTF-8, as the site writes them.
  EXPECT_EQ(albums.rows, (std::vector<RecipeAlbumRow>{{"西湖", "", GbkToUtf8("http://s.example/相册/1")},
                                                      {"家人", "", "http://s.example/2"}}));
}

TEST(RecipeCheck, ASavedPageIsTheOnlyPageRead) {
  const Recipe recipe = Parse("address = http://s.example/{user}?p={page}\npages = 1..2\nsplit = <li>\n"
                              "field name = <b>|</b>\nfield address = [|]\n");
  // One text serves both checks: the album rules find the two <li> entries, and the default photo
  // rules find the one picture after <p>. The second album takes the first bracket of its entry,
  // /a/2, not the picture's.
  const std::string saved = "<li><b>one</b>[/a/1]<li><b>two</b>[/a/2]<p>[/pic.jpg]";
  int fetched = 0;
  // Counts and fails, so a request would show both in the counter and in the report.
  const RecipeFetch network = [&fetched](const std::string&) {
    ++fetched;
    return FetchResult{false, {}, "no network here", {}};
  };
  bool clean = true;
  // The values are the user, the album number and the saved page. Without a number the album list
  // is checked.
  const std::string albums = RecipeCheckReport(recipe, RecipeCheck{"me", std::nullopt, saved}, network, &clean);
  EXPECT_EQ(fetched, 0);
  // The further page is said to be left out, and is no fault: the saved page is clean.
  EXPECT_TRUE(clean) << albums;
  EXPECT_NE(albums.find("  line 6, address (page 1): fetched http://s.example/me?p=1 ("), std::string::npos) << albums;
  // The bound allows page 2, but the saved text stands for page 1 only, so the walk reports the
  // address it would have used and ends there.
  EXPECT_NE(albums.find("page 2 not fetched (http://s.example/me?p=2): a saved page is being checked"),
            std::string::npos)
      << albums;
  EXPECT_EQ(albums.find("cannot fetch"), std::string::npos) << albums;
  EXPECT_NE(albums.find("  2 albums:\n    1. one |  | http://s.example/a/1\n"), std::string::npos) << albums;

  // With an album number the saved text is taken as that album's page, and the list is not read.
  // Its real address is unknown, so "/pic.jpg" is made whole against the placeholder host
  // saved.page.
  const std::string photos = RecipeCheckReport(recipe, RecipeCheck{"me", 1, saved}, network, &clean);
  EXPECT_EQ(fetched, 0);
  EXPECT_TRUE(clean);
  EXPECT_NE(photos.find("  1 picture:\n    1.  | http://saved.page/pic.jpg\n"), std::string::npos) << photos;
  EXPECT_EQ(photos.find("Albums of user"), std::string::npos) << photos;
}

TEST(RecipeCheck, AnAlbumNumberOutsideTheListIsSaidSo) {
  Site site;
  site.pages["http://s.example/me"] = "<li>[/1]";
  const Recipe recipe = Parse("address = http://s.example/{user}\nsplit = <li>\nfield address = [|]\n");
  bool clean = true;
  // Album numbers count from 1. There is no saved page here, so the list is fetched first and
  // found to be too short.
  std::string report = RecipeCheckReport(recipe, RecipeCheck{"me", 3, std::nullopt}, site.Fetch(), &clean);
  EXPECT_NE(report.find("\nNo album 3: the list has 1\n"), std::string::npos) << report;
  EXPECT_FALSE(clean);
  report = RecipeCheckReport(recipe, RecipeCheck{"me", std::nullopt, std::nullopt}, site.Fetch(), &clean);
  // `clean` was false after the run above, so this also shows that a report sets it afresh and
  // does not just clear it on errors.
  EXPECT_TRUE(clean) << report;
}

TEST(RecipeCheck, ARecipeFileWithMistakesGivesThemInsteadOfAReport) {
  test::TempFolder folder;
  test::WriteWholeFile(folder.File("bad.ini"), "[recipe]\nkey = k\nname = n\n[albums]\naddress = http://s.example/\n");
  bool clean = true;
  // The fetch function is empty: the mistakes end the check before a page is needed.
  const std::string report = RecipeFileCheckReport(folder.File("bad.ini"), RecipeCheck{"me", std::nullopt, "page"},
                                                   RecipeFetch{}, &clean);
  EXPECT_FALSE(clean);
  const std::string file = folder.File("bad.ini");
  EXPECT_EQ(report, file + ":5: address: the template has no {user}\n" + file +
                        ":4: [albums]: no split rule: the entries are not marked\n" + file +
                        ":4: [albums]: no field address\n" + file + ": [photos]: the section is missing\n");
}

}  // namespace
}  // namespace moque
