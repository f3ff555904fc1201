// Reading the album and photo lists for the window: the two dispatchers around the readers.
#pragma once
#include <functional>
#include <string>

#include "http/failure_reason.h"
#include "sources/source_table.h"

namespace moque {

struct AppState;

// What an album list is read for: the kind (an index into the kinds) and the user name or
// page address, as typed (GBK; blanks around it are no part of it).
struct AlbumListRequest {
  int kind = -1;
  std::string user;
};

// Why a request was refused before anything was read.
enum class ReadingRefusal {
  None,
  NoUser,          // the user is empty
  NotAUserName,    // a service's user holds "/": an address where only the name belongs
  NotAWebAddress,  // a kind that reads a page was given no http:// or https:// address
  NoKind,          // the kind is outside the kinds
};

// What came of reading the album list. The rows are in state.Albums, the owner in
// state.OwnerName.
struct AlbumListReading {
  enum class Outcome {
    Read,     // the kind's reader ran (the list may still be empty: see failure)
    Refused,  // the request was refused before anything was read (refusal says why)
    Busy,     // another reading or a download holds the lists
  };
  Outcome outcome = Outcome::Refused;
  ReadingRefusal refusal = ReadingRefusal::None;
  FailureReason failure;  // Read: why a page request of the reading failed, if one did
};

// Reads the album list the request names; refusals and a busy list are not told: the
// front end says them as it likes. The user is remembered with its kind.
AlbumListReading ReadAlbumList(AppState& state, const AlbumListRequest& request);
// The window's 获取: the form's kind and user, and what a refusal means said in the window.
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
