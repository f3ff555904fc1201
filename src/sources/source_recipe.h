// A site recipe as a kind: its descriptor reads through the recipe runner.
#pragma once
#include "recipes/recipe.h"
#include "state/source_descriptor.h"

namespace moque {

class PageFetcher;

// The recipe's fetch callback over a page fetcher: the bytes as received, a failure when
// nothing came.
RecipeFetch FetchThrough(PageFetcher& pages);

// The kind of a loaded recipe: its key and name, its first album page as the album-list and
// owner page address, readers that run the recipe and log its errors one a line.
SourceDescriptor RecipeSource(const Recipe& recipe);

}  // namespace moque
