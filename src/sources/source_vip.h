#pragma once
#include <string>

namespace moque {

struct AppState;

void ReadAlbumListVip(AppState& state);
void ReadPhotoListVip(AppState& state, const std::string& address, const std::string& albumName);

}  // namespace moque
