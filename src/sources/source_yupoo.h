#pragma once
#include <string>

namespace moque {

struct AppState;

void ReadAlbumListYupoo(AppState& state);
void ReadPhotoListYupoo(AppState& state, const std::string& address, const std::string& albumName);

}  // namespace moque
