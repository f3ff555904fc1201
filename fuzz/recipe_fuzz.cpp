// Site recipes over arbitrary input: the recipe parser on the input's recipe text, and the
// runner and check report on arbitrary pages. No crash, no hang; nothing but http(s)
// addresses is fetched or listed, and a walk stays within its bound.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "recipes/recipe.h"
#include "recipes/recipe_text.h"

namespace {

// Every rule of the vocabulary, so that inputs that only hold pages reach the runner's depth.
const char kFullRecipe[] =
    "[recipe]\nkey = fuzz\nname = fuzz\nencoding = gbk\n"
    "[albums]\naddress = http://s.example/{user}?p={page}\npages = 1..500\nnext = next\nmore = ?p={page}\n"
    "between = <ul>|</ul>\nreplace = \\x2F|/\nsplit = <li\nfield name = <b>|</b>\nfield count = (|)\n"
    "field address = href=\"|\"\nreplace address = &amp;|&\nowner = <title>|</title>\n"
    "[photos]\naddress = {album}\npages = 0..500\nnext link = rel=\"next\" href=\"|\"\nbetween = id=|;\n"
    "open = /view/{text}?u={user}&n={name}\nsplit end = </p>\nfield title = alt=\"|\"\n"
    "field address = data-src=\"|\"\nreplace title = a|bb\n";

// Input: a flag byte, then texts separated by zero bytes. Flag bit 0: the first text is the
// recipe (else the full recipe above and every text is a page); bit 1: pages are UTF-8.
struct Input {
  std::string recipe = kFullRecipe;
  std::vector<std::string> pages;
};

Input Split(const uint8_t* data, size_t size) {
  Input input;
  if (size == 0) return input;
  const uint8_t flags = data[0];
  std::vector<std::string> texts(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) texts.emplace_back();
    else texts.back() += static_cast<char>(data[i]);
  }
  if (flags & 1) {
    input.recipe = texts.front();
    texts.erase(texts.begin());
  } else if (flags & 2) {
    input.recipe.replace(input.recipe.find("encoding = gbk"), 14, "encoding = utf-8");
  }
  input.pages = std::move(texts);
  return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Input input = Split(data, size);
  std::vector<std::string> errors;
  const std::optional<moque::Recipe> recipe = moque::ParseRecipe(input.recipe, "fuzz.ini", &errors);
  CHECK(recipe.has_value() == errors.empty());
  for (const std::string& error : errors) CHECK(error.rfind("fuzz.ini", 0) == 0);
  if (!recipe) return 0;

  // Pages in turn, starting over after the last, so walks meet repeats and their bound.
  size_t next = 0;
  int fetches = 0;
  const moque::RecipeFetch fetch = [&](const std::string& address) {
    CHECK(moque::IsRecipeAddress(address));
    ++fetches;
    if (input.pages.empty()) return moque::FetchResult{false, {}, "none", {}};
    return moque::FetchResult{true, input.pages[next++ % input.pages.size()], {}, {}};
  };
  const moque::RecipeAlbums albums = moque::RunAlbumRecipe(*recipe, "me", fetch);
  CHECK(fetches <= 2 * moque::kMaxRecipePages);
  for (const moque::RecipeAlbumRow& row : albums.rows) CHECK(moque::IsRecipeAddress(row.address));
  const std::string album = albums.rows.empty() ? "http://s.example/a" : albums.rows.front().address;
  fetches = 0;
  const moque::RecipePhotos photos = moque::RunPhotoRecipe(*recipe, "me", album, "n/a", fetch);
  CHECK(fetches <= 2 * moque::kMaxRecipePages);
  for (const moque::RecipePhotoRow& row : photos.rows) CHECK(moque::IsRecipeAddress(row.address));
  // The check report on a saved page: the first page of the input only.
  if (!input.pages.empty()) {
    fetches = 0;
    moque::RecipeCheckReport(*recipe, {"me", 1, input.pages.front()}, fetch);
    CHECK(fetches == 0);
  }
  return 0;
}
