// Reading the album and photo lists for the window: the two dispatchers around the readers.
#pragma once
#include <functional>
#include <string>

#include "http/failure_reason.h"
#include "sources/source_table.h"

namespace moque {

struct AppState;

// What came of reading the album list.
struct AlbumListReading {
  enum class Outcome {
    Read,     // the kind's reader ran (the list may still be empty: see failure)
    Refused,  // the input was refused before anything was read (the log or a message says why)
    Busy,     // another reading or a download holds the lists
  };
  Outcome outcome = Outcome::Refused;
  FailureReason failure;  // Read: why a page request of the reading failed, if one did
};

AlbumListReading ReadAlbumList(AppState& state);
// Adds the album's pictures to the list; returns why the reading failed (None when every
// page request went through).
FailureReason ReadPhotoList(AppState& state, int albumRow);
// The same for an album that is not in the album list (a recorded one, read again by a sync).
FailureReason ReadAlbumPhotos(AppState& state, const std::string& kindKey, const std::string& address,
                              const std::string& albumName);
void ClearPhotoList(AppState& state);
// Within a download (downloadGoing) the buttons stay with the download.
void ReportPhotoListDone(AppState& state, bool downloadGoing = false);
void ReadSelectedAlbum(AppState& state);
// albumRead, when given, is told after each album how many pictures it gave and why its
// reading failed, if it did.
void ReadCheckedAlbums(AppState& state,
                       const std::function<void(int albumRow, int pictures, const FailureReason& failure)>& albumRead = {});

}  // namespace moque
