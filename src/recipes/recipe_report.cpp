// The check report: a recipe run told rule by rule, so a recipe can be written against a
// site while looking at it.
#include "recipes/recipe.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// A list of 25 rows prints the first 20 and then "... and 5 more".
constexpr size_t kRowsShown = 20;

std::string Number(size_t value) { return NumberToText(static_cast<long long>(value)); }

// Serves both RecipeAlbums and RecipePhotos, which need only share trace, errors and pagesFetched.
// Text is appended to out, so the order of calls is the order of the report.
template <class Result>
void Steps(const Result& result, std::string& out) {
  for (const RuleTrace& t : result.trace) {
    out += "  line " + NumberToText(t.line) + ", " + t.rule + " (page " + NumberToText(t.page) + "): " + t.what + "\n";
    for (const std::string& sample : t.samples) out += "      " + sample + "\n";
  }
  if (!result.errors.empty()) {
    out += "  Errors:\n";
    for (const std::string& error : result.errors) out += "    " + error + "\n";
  }
  out += "  Pages fetched: " + NumberToText(result.pagesFetched) + "\n";
}

// The caller's cells function turns one row into text. No rows gives "0 pictures" without a colon,
// one gives "1 picture:", two give "2 pictures:".
template <class Row, class Cells>
void Rows(const std::vector<Row>& rows, const std::string& what, Cells cells, std::string& out) {
  out += "  " + Number(rows.size()) + " " + what + (rows.size() == 1 ? "" : "s") + (rows.empty() ? "" : ":") + "\n";
  for (size_t k = 0; k < rows.size() && k < kRowsShown; ++k) out += "    " + Number(k + 1) + ". " + cells(rows[k]) + "\n";
  if (rows.size() > kRowsShown) out += "    ... and " + Number(rows.size() - kRowsShown) + " more\n";
}

// Returns whether the run went without an error.
bool Photos(const Recipe& recipe, const RecipeCheck& check, const std::string& address, const std::string& name,
            const RecipeFetch& fetch, std::string& out) {
  // check.album is read without a test, so callers must have made sure that it holds a number.
  out += "\nPictures of album " + NumberToText(*check.album) + " \"" + name + "\" (" + address + "):\n";
  const RecipePhotos photos = RunPhotoRecipe(recipe, check.user, address, name, fetch);
  Steps(photos, out);
  Rows(photos.rows, "picture", [](const RecipePhotoRow& r) { return r.title + " | " + r.address; }, out);
  return photos.errors.empty();
}

}  // namespace

// Takes one of three ways: a saved page with an album number runs only the photo rules on it, no
// album number runs only the album rules, and otherwise the album list is run first and the chosen
// row's pictures after it.
std::string RecipeCheckReport(const Recipe& recipe, const RecipeCheck& check, const RecipeFetch& fetch,
                              bool* clean) {
  bool ignored = true;
  // Bound to a local when clean is null, so the code below can set the result without testing the
  // pointer each time.
  bool& ok = clean != nullptr ? *clean : ignored;
  std::string out = "Recipe " + recipe.key + " \"" + recipe.name + "\" (" + recipe.file + "), pages read as " +
                    (recipe.utf8Pages ? "utf-8" : "gbk") +
                    (recipe.pagePathEncoding && !recipe.utf8Pages ? ", paths sent in gbk" : "") + "\n";
  if (check.savedPage && check.album) {
    out += "The saved page stands for the album's page; its relative addresses resolve against " +
           std::string(kSavedPageAddress) + "\n";
    ok = Photos(recipe, check, kSavedPageAddress, "", SavedPageFetch(*check.savedPage), out);
    return out;
  }
  out += "\nAlbums of user \"" + check.user + "\":\n";
  // Held in a named variable because the runner keeps only a reference to it. A saved page gets
  // here only without an album number, so the picture run at the end uses the caller's fetch.
  const RecipeFetch albumFetch = check.savedPage ? SavedPageFetch(*check.savedPage) : fetch;
  const RecipeAlbums albums = RunAlbumRecipe(recipe, check.user, albumFetch);
  Steps(albums, out);
  if (recipe.albums.Find(RecipeRuleKind::Owner) != nullptr) out += "  Owner: \"" + albums.owner + "\"\n";
  Rows(albums.rows, "album", [](const RecipeAlbumRow& r) { return r.name + " | " + r.count + " | " + r.address; },
       out);
  ok = albums.errors.empty();
  if (!check.album) return out;
  const int n = *check.album;
  // Albums are numbered from 1, as Rows prints them. Testing n < 1 first keeps a negative number
  // from the unsigned cast, and both tests guard the index below.
  if (n < 1 || static_cast<size_t>(n) > albums.rows.size()) {
    out += "\nNo album " + NumberToText(n) + ": the list has " + Number(albums.rows.size()) + "\n";
    ok = false;
    return out;
  }
  const RecipeAlbumRow& row = albums.rows[static_cast<size_t>(n) - 1];
  // Photos stands to the left of && so that it still runs and reports when the album list had
  // errors; ok stays false in that case.
  ok = Photos(recipe, check, row.address, row.name, fetch, out) && ok;
  return out;
}

// A recipe that does not load is not run: the report is then its list of errors, one per line, and
// *clean becomes false.
std::string RecipeFileCheckReport(const std::string& path, const RecipeCheck& check, const RecipeFetch& fetch,
                                  bool* clean) {
  std::vector<std::string> errors;
  const std::optional<Recipe> recipe = LoadRecipe(path, &errors);
  if (recipe) return RecipeCheckReport(*recipe, check, fetch, clean);
  if (clean != nullptr) *clean = false;
  std::string out;
  for (const std::string& error : errors) out += error + "\n";
  return out;
}

}  // namespace moque
