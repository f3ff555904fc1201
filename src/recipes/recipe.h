// Site recipes: a service described as data (an INI file) in the text toolkit's vocabulary
// instead of a reader written in C++. A recipe says how to get an owner's album list from a
// user name and an album's picture list from the album's row; the runner fetches only the
// addresses the recipe builds, through the fetch callback it is given.
// Texts are GBK at run time like the rest of the core; recipe files are UTF-8 on disk.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace moque {

// One rule line of an [albums] or [photos] section.
enum class RecipeRuleKind {
  Address,   // address = TEMPLATE: the first page
  More,      // more = TEMPLATE: the following pages of a walk ({page})
  Pages,     // pages = FIRST..LAST: the page numbers of a walk, and its bound
  Next,      // next = MARKER: walk on only while the page holds the marker
  NextLink,  // next link = START|END: the next page's address lies between the markers
  Open,      // open = TEMPLATE: fetch another page, {text} standing for the text so far
  Between,   // between = START|END: keep the text between the markers
  Replace,   // replace = A|B (the text), replace FIELD = A|B (a field of each entry)
  Split,     // split = MARKER: the entries follow each marker
  SplitEnd,  // split end = MARKER: the entries end at each marker
  Field,     // field NAME = START|END: a row value cut from each entry
  Owner,     // owner = START|END: [albums] only, the owner's name on the walk's first page
};

struct RecipeRule {
  RecipeRuleKind kind = RecipeRuleKind::Between;
  int line = 0;
  std::string word;   // the rule as the file writes it, e.g. "field name" (for messages)
  std::string field;  // Field and field-wise Replace: the field's name
  std::string first;  // the template, marker, START or A (GBK)
  std::string second; // END or B (GBK)
  int firstPage = 0;  // Pages
  int lastPage = 0;
};

// [albums] or [photos]: the rules in file order.
struct RecipeSection {
  int line = 0;  // the section header's line, 0 when the file has none
  std::vector<RecipeRule> rules;
  const RecipeRule* Find(RecipeRuleKind kind) const;
};

struct Recipe {
  std::string file;    // the path as given to the loader (messages name it)
  std::string key;     // [recipe] key: letters, digits, '-' and '_', not digits alone
  int keyLine = 0;     // the line of the key, for messages about it
  std::string name;    // [recipe] name, GBK
  bool utf8Pages = true;  // [recipe] encoding: utf-8 (default) or gbk
  RecipeSection albums;
  RecipeSection photos;
};

// "file:line: rule: message" (line and rule left out where there is none).
std::string RecipeError(const std::string& file, int line, const std::string& rule, const std::string& message);

// Parses recipe text (UTF-8). A recipe with any error gives nullopt and every error found.
std::optional<Recipe> ParseRecipe(const std::string& text, const std::string& file, std::vector<std::string>* errors);
// Reads and parses one recipe file (at most 1 MiB).
std::optional<Recipe> LoadRecipe(const std::string& path, std::vector<std::string>* errors);

struct RecipeFolder {
  std::vector<Recipe> recipes;      // in file name order
  std::vector<std::string> errors;  // of the files left out; a bad file never stops the others
};
// Every *.ini in the folder; a missing folder gives nothing and no error. Of two recipes
// with one key the first (by file name) stays.
RecipeFolder LoadRecipeFolder(const std::string& folder);

// The fetch callback: the page at an address, or why there is none.
struct FetchResult {
  bool ok = false;
  std::string body;   // bytes as received
  std::string error;  // when !ok
  std::string address;  // where the page came from after redirects ("" = the address asked for)
  bool notFetched = false;  // nothing was asked of the network: a saved page is being checked
};
using RecipeFetch = std::function<FetchResult(const std::string& address)>;

// What one rule did on one page, for the rule-by-rule check report.
struct RuleTrace {
  int line = 0;
  std::string rule;   // as written
  int page = 1;       // the page of the walk it ran on
  std::string what;   // e.g. "fetched https://... (1234 bytes)", "12 entries"
  std::vector<std::string> samples;  // the first few values it gave
};

struct RecipeAlbumRow {
  std::string name, count, address;
  bool operator==(const RecipeAlbumRow&) const = default;
};
struct RecipePhotoRow {
  std::string title, address;
  bool operator==(const RecipePhotoRow&) const = default;
};

template <class Row>
struct RecipeResult {
  std::vector<Row> rows;
  std::vector<std::string> errors;  // "file:line: rule: message"
  std::vector<RuleTrace> trace;
  int pagesFetched = 0;
  std::string owner;  // the album list's owner (an owner rule's find; "" without one)
};
using RecipeAlbums = RecipeResult<RecipeAlbumRow>;
using RecipePhotos = RecipeResult<RecipePhotoRow>;

// The owner's albums. user fills {user}.
RecipeAlbums RunAlbumRecipe(const Recipe& recipe, const std::string& user, const RecipeFetch& fetch);
// An album's pictures: albumAddress fills {album}, albumName {name}, user {user}.
RecipePhotos RunPhotoRecipe(const Recipe& recipe, const std::string& user, const std::string& albumAddress,
                            const std::string& albumName, const RecipeFetch& fetch);

// The fetch of a saved page: its text for the first request, nothing for any other.
RecipeFetch SavedPageFetch(const std::string& pageText);

// What a check run reads: the album list for the user, then, with album (1 for the first
// row), that album's pictures. With a saved page nothing is fetched: without album the saved
// page stands for the album list's first page; with album it stands for the album's page,
// whose address is then kSavedPageAddress.
struct RecipeCheck {
  std::string user;
  std::optional<int> album;
  std::optional<std::string> savedPage;
};
inline constexpr const char* kSavedPageAddress = "http://saved.page/";

// The rule-by-rule text of a check run. GBK, lines ending in "\n". *clean (if given) tells
// whether the run went without an error and the album asked for was in the list.
std::string RecipeCheckReport(const Recipe& recipe, const RecipeCheck& check, const RecipeFetch& fetch,
                              bool* clean = nullptr);
// The same for a recipe file: its mistakes, one a line, when it cannot be loaded (not clean),
// else the check run's report.
std::string RecipeFileCheckReport(const std::string& path, const RecipeCheck& check, const RecipeFetch& fetch,
                                  bool* clean);

}  // namespace moque
