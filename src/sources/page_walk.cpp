#include "sources/page_walk.h"

#include "app/app_state.h"
#include "text/text_ops.h"

namespace moque {

bool PageWalk::MayFetchMore() {
  if (pages_ < kMaxWalkPages) return true;
  LogLine(state_, "已读取" + NumberToText(kMaxWalkPages) + "页，不再翻页...");
  return false;
}

bool PageWalk::Accept(const std::string& previous, const std::string& page) {
  ++pages_;
  if (page.empty() || page != previous) return true;
  LogLine(state_, "第" + NumberToText(pages_) + "页与上一页相同，不再翻页...");
  return false;
}

}  // namespace moque
