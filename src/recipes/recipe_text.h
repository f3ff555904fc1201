// The small text pieces of recipes: values with their escapes, page bounds, address
// templates and how an address found on a page is made whole.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "recipes/recipe.h"

namespace moque {

inline constexpr int kMaxRecipePages = 500;

std::string TrimRecipeBlanks(const std::string& text);
// A value cut at its unescaped bars. Escapes: \| a bar, \s a blank (for markers that begin or
// end with one), \t, \n, \r, \\ a backslash; any other backslash stays as written.
std::vector<std::string> SplitRecipeValue(const std::string& value);
// "FIRST..LAST": 0 <= FIRST <= LAST, at most kMaxRecipePages pages.
bool ParsePageBound(const std::string& value, int* first, int* last);
// Whether a template of this rule may be used: placeholders known, {user} in the album
// list's address, an album in the picture list's address, a web address or a relative one.
bool CheckTemplate(const std::string& text, RecipeRuleKind kind, bool photos, std::string* message);
// The template with its placeholders filled. Values other than {album} are escaped where
// they could change the address's shape (/ ? # @ : % \ blanks and control bytes).
std::string FillTemplate(const std::string& text, const std::map<std::string, std::string>& values);
// An address as a page writes it, made whole (kept as written otherwise, so that a recipe
// lists exactly the addresses a built-in reader would) against the page's own address: absolute,
// scheme-relative (//host/path), host-relative (/path), query-only or relative to the folder.
std::string ResolveRecipeAddress(const std::string& base, const std::string& reference);
// An address the recipe made (GBK text) as it is requested and shown. As a browser sends it:
// the path percent-encoded in UTF-8, the query in the page's encoding, so the address shown
// is the one asked for. A recipe of GBK pages whose paths are in GBK too keeps the address as
// the page writes it (the request sends its bytes percent-encoded).
std::string RecipeAddress(const Recipe& recipe, const std::string& address);
// http:// or https:// with a host, and no control bytes.
bool IsRecipeAddress(const std::string& address);

}  // namespace moque
