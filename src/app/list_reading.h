// Reading the album and photo lists for the window: the two dispatchers around the readers.
#pragma once
#include <functional>
#include <string>

#include "sources/source_table.h"

namespace moque {

struct AppState;

void ReadAlbumList(AppState& state);
void ReadPhotoList(AppState& state, int albumRow);
void ClearPhotoList(AppState& state);
void ReportPhotoListDone(AppState& state);
void ReadSelectedAlbum(AppState& state);
// albumRead, when given, is told after each album how many pictures it gave; the thread's
// page failure (LastPageFailure) then tells why a reading gave none.
void ReadCheckedAlbums(AppState& state, const std::function<void(int albumRow, int pictures)>& albumRead = {});

}  // namespace moque
