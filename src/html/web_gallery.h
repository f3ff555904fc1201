// Reading a gallery as its visitors see it. Gallery software shows an album as a page of
// thumbnails that each link to a page of their own (the picture at a web size, a link to the
// original), or as a script shell that loads its picture list from a JSON file; its root
// links the sub-galleries, by cover or by text. The pages a gallery's links go to are read
// one level deep, in parallel, to tell picture pages from sub-galleries: a group of like
// links (one folder, one kind of name) is told by its first page.
#pragma once
#include <string>
#include <unordered_set>
#include <vector>

#include "html/web_walk.h"

namespace moque {

// The albums a page shows: itself (unless it shows no picture but sub-galleries) and the
// galleries it links to. The page's own row counts the pictures it shows, those of its
// picture pages included.
struct GalleryAlbums {
  WebPage page;            // the page as read (title, address)
  bool pageIsAlbum = true;
  int pictureCount = 0;    // of the page itself
  std::vector<WebAlbumLink> albums;
};

// An album's pictures: its pages (next-page links followed), the pictures of its picture
// pages and of its data, each picture once at its largest size.
struct GalleryPictures {
  WebWalk walk;                   // walk.page.pictures: the album's pictures, merged by size
  int picturePagesRead = 0;
  bool picturePagesLimited = false;  // more picture pages than maxPages: the rest not read
};

// fetch: the album's own pages and its picture pages; lookup: the pages read only to tell
// what a link is and a script shell's scripts and data. Both may be called from several
// threads at once; parallel: how many pages at a time. The album list reads only look-ups.
// first: the page at address, fetched already.
GalleryAlbums ListGalleryAlbums(const std::string& address, const FetchedPage& first, const WebFetch& lookup,
                                int maxPages, int parallel);
// knownAlbums: pages known to be galleries (the album list told them apart): not read to tell.
GalleryPictures ReadGalleryPictures(const std::string& address, const WebFetch& fetch, const WebFetch& lookup,
                                    int maxPages, int parallel, const std::unordered_set<std::string>& knownAlbums = {});

// Pages fetched side by side, each once; the answers in the order asked.
std::vector<std::optional<FetchedPage>> FetchPages(const std::vector<std::string>& addresses, const WebFetch& fetch,
                                                   int parallel);

}  // namespace moque
