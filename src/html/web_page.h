// The page reader: the pictures of any web page, the pages of the same site it links to
// through a picture, and the page that follows it. Addresses are ASCII (characters beyond
// it percent-encoded as UTF-8); names and titles are GBK texts without what GBK cannot hold.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace moque {

struct WebPicture {
  std::string address;
  std::string title;  // GBK: alt, else title, else the file name
  bool original = false;  // the page offers it as the original (a link to it, data-orig-file...)
  std::string page;       // the page it was shown on, when not the album's own (its Referer)
};

struct WebAlbumLink {
  std::string address;
  // GBK: the shortest clean text naming links to it (a heading, their text, their title),
  // else an image's alt, else the last path part
  std::string name;
  std::string image;  // the address of the picture it is linked through ("" for a text link)
};

struct WebPage {
  std::string address;  // the page's own address as read (fragment dropped)
  std::string title;    // GBK, from <title>; a directory listing's is its folder's name
  std::vector<WebPicture> pictures;   // in page order, full size first, no repeats
  std::vector<WebAlbumLink> albums;   // same-site pages linked through a picture, or sub-folders
  std::string nextPage;               // "" when the page points to no next page
  bool directoryListing = false;      // an nginx, Apache or Python file server index page
  // Same-site pages below the page's folder linked by text alone: sub-galleries, when they
  // are galleries (the page alone cannot tell).
  std::vector<WebAlbumLink> textLinks;
  std::vector<std::string> dataFiles;  // JSON files the page's own scripts name
  std::vector<std::string> scripts;    // the page's script files on its own site
  std::vector<std::string> links;      // every page of its own host it links to, once each
};

// body: the page as fetched; contentType: the Content-Type header ("" when none).
WebPage ReadWebPage(std::string_view body, const std::string& pageAddress, const std::string& contentType);

}  // namespace moque
