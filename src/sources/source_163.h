#pragma once
#include <string>

namespace moque {

struct AppState;

void ReadAlbumList163(AppState& state);
void ReadPhotoList163(AppState& state, const std::string& address, const std::string& albumName);

}  // namespace moque
