#include "sources/source_table.h"

#include "state/app_state.h"
#include "sources/source_163.h"
#include "sources/source_51.h"
#include "sources/source_baidu.h"
#include "sources/source_google.h"
#include "sources/source_sohu.h"
#include "sources/source_vip.h"
#include "sources/source_web.h"
#include "sources/source_yupoo.h"
#include "text/text_ops.h"

namespace moque {

const SourceList& BuiltInSources() {
  static const SourceList kinds{Source51(),  Source163(),   SourceYupoo(), SourceVip(),
                                SourceGoogle(), SourceBaidu(), SourceSohu(),
                                SourceWeb()};
  return kinds;
}

const SourceList& KindsOf(const AppState& state) { return state.Sources ? *state.Sources : BuiltInSources(); }

int KindIndexOfKey(const SourceList& kinds, const std::string& key) {
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i].key == key) return static_cast<int>(i);
  return -1;
}

namespace {

// The pages of one reading: the state's fetcher (a test's fake), else one of the reading's own
// on the network. Either keeps only this reading's failures from here on.
class ReadingPages {
 public:
  explicit ReadingPages(AppState& state)
      : own_(state.Pages ? nullptr : NewNetworkFetcher()), pages_(state.Pages ? *state.Pages : *own_) {
    pages_.ClearFailure();
  }
  PageFetcher& Pages() { return pages_; }

 private:
  std::unique_ptr<PageFetcher> own_;
  PageFetcher& pages_;
};

}  // namespace

FailureReason ReadAlbumsOfKind(AppState& state, const SourceDescriptor& kind) {
  ReadingPages reading(state);
  PageFetcher& pages = reading.Pages();
  const ReadContext context = ContextOf(state, pages);
  const std::string address = kind.albumListAddress(state.Services, context.user);
  const std::string firstPage = kind.readsOwnPages                       ? std::string()
                                : kind.albumListForm == PageForm::kBytes ? pages.RequestBytes(address)
                                                                         : pages.RequestText(address);
  StateSink sink(state);
  if (kind.readAlbums) kind.readAlbums(context, firstPage, sink);
  return pages.Failure();
}

FailureReason ReadPhotosOfKind(AppState& state, const SourceDescriptor& kind, const std::string& albumAddress,
                               const std::string& albumName) {
  const std::string address =
      kind.photoListAddress ? kind.photoListAddress(state.Services, albumAddress) : albumAddress;
  if (address.empty()) return {};
  LogLine(state, "正在读取 [" + albumName + "]...");
  ReadingPages reading(state);
  PageFetcher& pages = reading.Pages();
  const ReadContext context = ContextOf(state, pages);
  const std::string firstPage = kind.readsOwnPages                ? std::string()
                                : FindText(address, "http://") > 0 ? pages.RequestText(address)
                                                                   : std::string("oo");
  StateSink sink(state);
  if (kind.readPhotos) kind.readPhotos(context, firstPage, albumAddress, albumName, sink);
  return pages.Failure();
}

}  // namespace moque
