/*
 * Follows next-page links one fetch at a time and gathers what the pages show into one result. The
 * first page read gives the address and title; later ones add only pictures, albums, text links
 * and data files not met before. A repeat, the page limit or a failed fetch ends the walk early,
 * keeping what was gathered.
 */
#include "html/web_walk.h"

#include <unordered_set>

#include "html/web_address.h"

namespace moque {

WebWalk WalkWebPages(const std::string& address, const WebFetch& fetch, int maxPages) {
  WebWalk walk;
  std::unordered_set<std::string> read, pictures, albums, textLinks, named;
  std::string next = PercentEncodeAddress(ResolveAddress(address, "")), previousBody;
  while (!next.empty()) {
    // Tested before the limit, so a cycle closing exactly at maxPages ends as Loop, not Limit.
    if (read.count(next)) {
      walk.end = WalkEnd::Loop;
      break;
    }
    if (walk.pagesRead >= maxPages) {
      walk.end = WalkEnd::Limit;
      break;
    }
    const std::optional<FetchedPage> fetched = fetch(next);
    if (!fetched) {
      walk.end = WalkEnd::FetchFailed;
      break;
    }
    // A new address can repeat the previous page's bytes, as when ?p=4 answers like ?p=3; it is
    // not counted in pagesRead.
    if (walk.pagesRead > 0 && fetched->body == previousBody) {
      walk.end = WalkEnd::Loop;
      break;
    }
    WebPage page = ReadWebPage(fetched->body, fetched->address.empty() ? next : fetched->address, fetched->contentType);
    read.insert(next);
    // After a redirect from a to b, a next link to either ends the walk.
    read.insert(page.address);
    ++walk.pagesRead;
    if (walk.pagesRead == 1) {
      walk.page.address = page.address;
      walk.page.title = page.title;
      walk.page.nextPage = page.nextPage;
      walk.page.directoryListing = page.directoryListing;
      walk.page.scripts = page.scripts;
    }
    for (WebPicture& picture : page.pictures) {
      // A picture of a later page is asked for from that page, as a browser asks for it.
      if (walk.pagesRead > 1 && picture.page.empty()) picture.page = page.address;
      if (pictures.insert(picture.address).second) walk.page.pictures.push_back(std::move(picture));
    }
    for (WebAlbumLink& album : page.albums)
      if (albums.insert(album.address).second) walk.page.albums.push_back(std::move(album));
    for (WebAlbumLink& link : page.textLinks)
      if (textLinks.insert(link.address).second) walk.page.textLinks.push_back(std::move(link));
    for (std::string& file : page.dataFiles)
      if (named.insert(file).second) walk.page.dataFiles.push_back(std::move(file));
    previousBody = fetched->body;
    next = page.nextPage;
  }
  // After any break, next still holds the address that was not taken in.
  if (walk.end != WalkEnd::LastPage) walk.stoppedAt = next;
  // The pages of the walk are read here already: none of them is an album of the first.
  std::erase_if(walk.page.albums, [&](const WebAlbumLink& album) { return read.count(album.address) > 0; });
  std::erase_if(walk.page.textLinks, [&](const WebAlbumLink& link) { return read.count(link.address) > 0; });
  return walk;
}

}  // namespace moque
