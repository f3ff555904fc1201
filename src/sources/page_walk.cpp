/*
 * Bounds a walk through two calls made in turn: MayFetchMore before a fetch and Accept after it,
 * sharing the page count.
 */
#include "sources/page_walk.h"

#include "text/text_ops.h"

namespace moque {

std::string WalkLimitLine() { return "已读取" + NumberToText(kMaxWalkPages) + "页，不再翻页..."; }

bool PageWalk::MayFetchMore() {
  // The optional enough callback ends the walk without a log line.
  if (context_.enough && context_.enough()) return false;
  if (pages_ < kMaxWalkPages) return true;
  context_.log(WalkLimitLine());
  return false;
}

bool PageWalk::Accept(const std::string& previous, const std::string& page) {
  ++pages_;
  // Empty pages are not treated as repeats, so only the page limit or enough stops a run of them.
  if (page.empty() || page != previous) return true;
  context_.log("第" + NumberToText(pages_) + "页与上一页相同，不再翻页...");
  return false;
}

std::string JoinPages(const std::vector<std::string>& pages) {
  size_t total = 0;
  for (const std::string& page : pages) total += page.size();
  std::string joined;
  joined.reserve(total);
  for (const std::string& page : pages) joined += page;
  return joined;
}

}  // namespace moque
