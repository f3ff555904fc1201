// The start button's use case: the picture list in picture mode, else every checked album
// read and downloaded in turn.
#pragma once

namespace moque {

struct AppState;

// Window thread: the start button. True when a download thread was started; otherwise a
// log line says why not (no folder, nothing to download, a task count that is not a whole
// number of at least 1, the lists held by a reading).
bool StartDownload(AppState& state);
void DownloadCheckedAlbums(AppState& state);   // album mode, on the download thread

}  // namespace moque
