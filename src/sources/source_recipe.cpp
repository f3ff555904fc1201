#include "sources/source_recipe.h"

#include <memory>

#include "http/http_client.h"
#include "recipes/recipe_text.h"
#include "sources/album_names.h"
#include "state/page_fetcher.h"

namespace moque {
namespace {

// The first page of the album walk, as the runner builds it.
std::string FirstAlbumPage(const Recipe& recipe, const std::string& user) {
  const RecipeRule* address = recipe.albums.Find(RecipeRuleKind::Address);
  if (address == nullptr) return {};
  const RecipeRule* pages = recipe.albums.Find(RecipeRuleKind::Pages);
  const int first = pages != nullptr ? pages->firstPage : 1;
  return FillTemplate(address->first, {{"user", user}, {"page", std::to_string(first)}});
}

void LogErrors(const ReadContext& context, const std::vector<std::string>& errors) {
  if (!context.log) return;
  for (const std::string& error : errors) context.log(error);
}

}  // namespace

RecipeFetch FetchThrough(PageFetcher& pages) {
  return [&pages](const std::string& address) {
    WebAnswer answer = pages.RequestWebPage(address);
    if (!answer.Ok()) return FetchResult{false, {}, answer.failure.Text(), {}};
    return FetchResult{true, std::move(answer.body), {}, std::move(answer.address)};
  };
}

SourceDescriptor RecipeSource(const Recipe& recipe) {
  // The readers outlive the loader's list: they keep their own copy.
  auto kept = std::make_shared<const Recipe>(recipe);
  SourceDescriptor kind;
  kind.key = recipe.key;
  kind.displayName = recipe.name;
  kind.albumListAddress = [kept](const ServiceConfig&, const std::string& user) {
    return FirstAlbumPage(*kept, user);
  };
  kind.ownerPageAddress = kind.albumListAddress;
  kind.readsOwnPages = true;
  kind.namesFromPath = true;
  kind.readAlbums = [kept](const ReadContext& context, const std::string&, ReadSink& sink) {
    const RecipeAlbums albums = RunAlbumRecipe(*kept, context.user, FetchThrough(context.pages));
    LogErrors(context, albums.errors);
    sink.SetOwnerName(albums.owner);
    int number = 0;
    for (const RecipeAlbumRow& row : albums.rows)
      sink.AddAlbum(AlbumRowName(row.name, row.address, ++number), row.count, row.address);
  };
  kind.readPhotos = [kept](const ReadContext& context, const std::string&, const std::string& albumAddress,
                           const std::string& albumName, ReadSink& sink) {
    const RecipePhotos photos =
        RunPhotoRecipe(*kept, context.user, albumAddress, albumName, FetchThrough(context.pages));
    LogErrors(context, photos.errors);
    for (const RecipePhotoRow& row : photos.rows) sink.AddPhoto(row.title, albumName, row.address);
  };
  return kind;
}

}  // namespace moque
