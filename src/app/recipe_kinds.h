// The kinds of a start: the built-in table, then the site recipes found at start-up.
#pragma once
#include <string>
#include <vector>

#include "state/source_descriptor.h"

namespace moque {

struct StartUpKinds {
  SourceList kinds;
  std::vector<std::string> errors;  // "file:line: rule: message", one per recipe left out
};

// The user's recipes: the "sources" folder beside the settings file.
std::string RecipeFolderOf(const std::string& configPath);
// The example recipes that ship with the program: share/moque/recipes beside an installed
// program, else the source tree's data/recipes.
std::string ShippedRecipeFolder();

// The base kinds followed by the recipes of the folders, in folder and file name order. A
// recipe whose key a kind before it already has (compared without case) is left out.
StartUpKinds KindsWithRecipes(const SourceList& base, const std::vector<std::string>& folders);
// The built-in kinds with the recipes of the folder beside the settings file and, for a
// demo, the shipped examples.
StartUpKinds LoadStartUpKinds(const std::string& configPath, bool demo);

}  // namespace moque
