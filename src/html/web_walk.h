// Following a page's next-page links, as far as the walk bound lets it go. A paged gallery
// whose last page links back to its first must end: a walk stops at an address it has read
// already, at a page that repeats the one before it, and after maxPages pages in any case.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "html/web_page.h"

namespace moque {

struct FetchedPage {
  std::string body;
  std::string contentType;
  std::string address;  // where it came from after redirects ("" = the address asked for)
};
// Fetches a page; nullopt when it could not.
using WebFetch = std::function<std::optional<FetchedPage>(const std::string& address)>;

enum class WalkEnd {
  LastPage,     // the last page points to no next page
  Loop,         // the next page was read already, or repeats the one before it
  Limit,        // maxPages were read
  FetchFailed,  // a page could not be fetched (the first one: nothing was read)
};

struct WebWalk {
  // The first page, with the pictures and album links of every page read merged into it
  // in order, without repeats (no page of the walk is an album of it).
  WebPage page;
  int pagesRead = 0;
  WalkEnd end = WalkEnd::LastPage;
  std::string stoppedAt;  // the address not read (Loop, Limit, FetchFailed)
};

// maxPages: the bound of every walk of the program (kMaxWalkPages).
WebWalk WalkWebPages(const std::string& address, const WebFetch& fetch, int maxPages);

}  // namespace moque
