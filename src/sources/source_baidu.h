#pragma once
#include <string>

namespace moque {

struct AppState;

void ReadAlbumListBaidu(AppState& state);
void ReadPhotoListBaidu(AppState& state, const std::string& address, const std::string& albumName);

}  // namespace moque
