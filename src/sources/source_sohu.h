#pragma once
#include <string>

namespace moque {

struct AppState;

void ReadAlbumListSohu(AppState& state);
void ReadPhotoListSohu(AppState& state, const std::string& address, const std::string& albumName);

}  // namespace moque
