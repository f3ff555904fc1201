/*
 * Builds the list of kinds a start offers by appending site recipes to a base table. Folders are
 * taken in the order given, and the first holder of a key keeps it. Recipes that are left out
 * become error texts beside the list and do not end the loading.
 */
#include "app/recipe_kinds.h"

#include <sys/stat.h>

#include <set>

#include "recipes/recipe.h"
#include "sources/source_recipe.h"
#include "sources/source_table.h"
#include "state/profile_file.h"
#include "text/text_ops.h"

namespace moque {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string RecipeFolderOf(const std::string& configPath) {
  const size_t slash = configPath.find_last_of('/');
  // The slash is kept: "conf/config.ini" gives "conf/sources", and a bare "config.ini" gives
  // "sources" in the working folder.
  return (slash == std::string::npos ? std::string() : configPath.substr(0, slash + 1)) + "sources";
}

std::string ShippedRecipeFolder() {
  const std::string installed = ProgramFolder() + "/../share/moque/recipes";
  if (IsFolder(installed)) return installed;
  return MOQUE_SOURCE_RECIPES;
}

StartUpKinds KindsWithRecipes(const SourceList& base, const std::vector<std::string>& folders) {
  StartUpKinds out{base, {}};
  std::set<std::string> keys;
  for (const SourceDescriptor& kind : base) keys.insert(ToLowerText(kind.key));
  for (const std::string& folder : folders) {
    RecipeFolder found = LoadRecipeFolder(folder);
    out.errors.insert(out.errors.end(), found.errors.begin(), found.errors.end());
    for (const Recipe& recipe : found.recipes) {
      // The insert both tests and records the key, so a recipe also blocks later ones of the same
      // folder.
      if (!keys.insert(ToLowerText(recipe.key)).second) {
        out.errors.push_back(
            RecipeError(recipe.file, recipe.keyLine, "key", "the kind " + recipe.key + " exists already"));
        continue;
      }
      out.kinds.push_back(RecipeSource(recipe));
    }
  }
  return out;
}

StartUpKinds LoadStartUpKinds(const std::string& configPath, bool demo) {
  std::vector<std::string> folders{RecipeFolderOf(configPath)};
  // Added last, so a user's recipe wins over a shipped example with the same key.
  if (demo) folders.push_back(ShippedRecipeFolder());
  return KindsWithRecipes(BuiltInSources(), folders);
}

}  // namespace moque
