// The source-kind table and the reader registry.
#include "sources/source_kinds.h"

#include <mutex>

#include "state/app_state.h"

namespace moque {
namespace {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::array<SourceReaders, kSourceKindCount>& Registry() {
  static std::array<SourceReaders, kSourceKindCount> readers;
  return readers;
}

}  // namespace

const std::array<SourceKind, kSourceKindCount>& SourceKinds() {
  static const std::array<SourceKind, kSourceKindCount> kinds = {{
      {0, "51", "51相册", true},
      {1, "163", "163相册", true},
      {2, "yupoo", "Yupoo老相册", true},
      {3, "VIPyupoo", "YupooVip相册", false},
      {4, "google", "Google相册", false},
      {5, "baidu", "Baidu博客", false},
      {6, "sohu", "Sohu博客", false},
  }};
  return kinds;
}

int SourceIndexOfKey(const std::string& key) {
  for (const SourceKind& kind : SourceKinds())
    if (key == kind.key) return kind.index;
  return -1;
}

void RegisterReaders(int kindIndex, SourceReaders readers) {
  if (kindIndex < 0 || kindIndex >= kSourceKindCount) return;
  std::lock_guard lock(RegistryMutex());
  Registry()[kindIndex] = readers;
}

SourceReaders ReadersOf(int kindIndex) {
  if (kindIndex < 0 || kindIndex >= kSourceKindCount) return {};
  std::lock_guard lock(RegistryMutex());
  return Registry()[kindIndex];
}

std::string YupooGetPhotosAddress(const AppState& state, const std::string& albumId) {
  return "http://" + state.Services.yupooApiHost + "/api/rest/?method=yupoo.albums.getPhotos&api_key=" +
         state.Services.yupooApiKey + "&album_id=" + albumId;
}

}  // namespace moque
