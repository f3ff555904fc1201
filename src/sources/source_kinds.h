// The source kinds, their readers and the registry that holds them.
#pragma once
#include <array>
#include <string>

namespace moque {

struct AppState;

// An album-list reader adds one AlbumRow per album and sets OwnerName.
using AlbumListReader = void (*)(AppState& state);
// A photo-list reader adds one PhotoRow per picture. address is the album address as
// prepared by ReadPhotoList (empty for the kinds whose reader takes the album name only).
using PhotoListReader = void (*)(AppState& state, const std::string& address, const std::string& albumName);

struct SourceKind {
  int index;
  const char* key;          // "51", "163", "yupoo", "VIPyupoo", "google", "baidu", "sohu"
  const char* displayName;  // GBK bytes
  bool photoReaderTakesAddress;  // 51, 163 and yupoo get the album address and name
};
inline constexpr int kSourceKindCount = 7;
const std::array<SourceKind, kSourceKindCount>& SourceKinds();
int SourceIndexOfKey(const std::string& key);  // -1 when unknown

struct SourceReaders {
  AlbumListReader albums = nullptr;
  PhotoListReader photos = nullptr;
};
// The registry: one entry per kind. The readers register themselves in
// RegisterBuiltInReaders(); tests may put their own readers in.
void RegisterReaders(int kindIndex, SourceReaders readers);
SourceReaders ReadersOf(int kindIndex);
void RegisterBuiltInReaders();

// The Yupoo getPhotos API address for an album id.
std::string YupooGetPhotosAddress(const AppState& state, const std::string& albumId);

}  // namespace moque
