// One program at a time downloads into an album folder: two runs of one album at once (a
// timer's sync and a user's download) would each take the other's new pictures for new ones
// and save them twice. The lock is the system's (flock), so it goes with the process that
// held it, however that process ends.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/download_engine.h"

namespace moque::download {

class AlbumLocks {
 public:
  ~AlbumLocks();
  AlbumLocks(const AlbumLocks&) = delete;
  AlbumLocks& operator=(const AlbumLocks&) = delete;

  // Locks the album folders the jobs are saved into, waiting while another program holds
  // one of them: `waiting` is told once, with the folder (UTF-8), and `stopped` is asked every
  // tenth of a second. nullptr once stopped. A lock that cannot be made at all (no folder for
  // the lock files) does not keep the album from being downloaded.
  static std::unique_ptr<AlbumLocks> Take(const std::vector<PictureJob>& jobs, const RunOptions& options,
                                          const std::function<bool()>& stopped,
                                          const std::function<void(const std::string& folder)>& waiting);

 private:
  AlbumLocks() = default;
  std::vector<int> fds_;
};

// Where the lock files are kept: the user's runtime folder, else a folder of the user's own
// in the temporary folder. Tests may name another ("" gives the default back).
void SetAlbumLockFolder(const std::string& folder);

}  // namespace moque::download
