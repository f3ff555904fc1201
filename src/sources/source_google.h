#pragma once
#include <string>

namespace moque {

struct AppState;

void ReadAlbumListGoogle(AppState& state);
void ReadPhotoListGoogle(AppState& state, const std::string& address, const std::string& albumName);

}  // namespace moque
