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
};

struct WebAlbumLink {
  std::string address;
  std::string name;  // GBK: the link's title, else the image's alt, else its text, else the last path part
};

struct WebPage {
  std::string address;  // the page's own address as read (fragment dropped)
  std::string title;    // GBK, from <title>; a directory listing's is its folder's name
  std::vector<WebPicture> pictures;   // in page order, full size first, no repeats
  std::vector<WebAlbumLink> albums;   // same-site pages linked through a picture, or sub-folders
  std::string nextPage;               // "" when the page points to no next page
  bool directoryListing = false;      // an nginx, Apache or Python file server index page
};

// body: the page as fetched; contentType: the Content-Type header ("" when none).
WebPage ReadWebPage(std::string_view body, const std::string& pageAddress, const std::string& contentType);

}  // namespace moque
