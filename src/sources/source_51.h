#pragma once
#include <string>

namespace moque {

struct AppState;

void ReadAlbumList51(AppState& state);
void ReadPhotoList51(AppState& state, const std::string& address, const std::string& albumName);

}  // namespace moque
