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

void ReadAlbumsOfKind(AppState& state, const SourceDescriptor& kind) {
  const ReadContext context = ContextOf(state);
  const std::string address = kind.albumListAddress(state.Services, context.user);
  const std::string firstPage = kind.readsOwnPages                       ? std::string()
                                : kind.albumListForm == PageForm::kBytes ? state.Pages->RequestBytes(address)
                                                                         : state.Pages->RequestText(address);
  StateSink sink(state);
  if (kind.readAlbums) kind.readAlbums(context, firstPage, sink);
}

void ReadPhotosOfKind(AppState& state, const SourceDescriptor& kind, const std::string& albumAddress,
                      const std::string& albumName) {
  const std::string address =
      kind.photoListAddress ? kind.photoListAddress(state.Services, albumAddress) : albumAddress;
  if (address.empty()) return;
  LogLine(state, "正在读取 [" + albumName + "]...");
  const ReadContext context = ContextOf(state);
  const std::string firstPage = kind.readsOwnPages                ? std::string()
                                : FindText(address, "http://") > 0 ? state.Pages->RequestText(address)
                                                                   : std::string("oo");
  StateSink sink(state);
  if (kind.readPhotos) kind.readPhotos(context, firstPage, albumAddress, albumName, sink);
}

}  // namespace moque
