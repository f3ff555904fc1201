// The bound on walks that follow a service's next-page link. A service that keeps showing
// the link (or answers every page number with the same page) must not keep a reading
// running for ever: a walk stops at a page that repeats the one before it, and in any case
// after kMaxWalkPages pages, saying so in the information box.
#pragma once
#include <string>
#include <vector>

#include "state/source_descriptor.h"

namespace moque {

inline constexpr int kMaxWalkPages = 500;
// What a walk logs when it stops at kMaxWalkPages.
std::string WalkLimitLine();

class PageWalk {
 public:
  // pagesRead: pages of this walk already in hand (the first page, usually 1).
  explicit PageWalk(const ReadContext& context, int pagesRead = 1) : context_(context), pages_(pagesRead) {}

  // Before fetching one more page: false, after a log line, when the limit is reached.
  bool MayFetchMore();
  // With the page just fetched and the one before it: false, after a log line, when the
  // new page repeats the previous one. Counts the page.
  bool Accept(const std::string& previous, const std::string& page);

  int PagesRead() const { return pages_; }

 private:
  const ReadContext& context_;
  int pages_;
};

// The pages of a walk as one text, built in one exactly sized step: growing it page by page
// would move a large album's text several times over.
std::string JoinPages(const std::vector<std::string>& pages);

}  // namespace moque
