// Whether an album downloaded earlier can be downloaded into again where it was: the checks a
// run from the archive makes before it writes anything.
#pragma once
#include <string>

namespace moque::download {

struct SaveFolderCheck {
  enum class Problem {
    None,
    NotAbsolute,  // recorded relative: where it was depends on a working folder long gone
    Unmounted,    // the drive it is on is not mounted (path: the mount point)
    Missing,      // the folder is not there (path: the save folder)
    Outside,      // the owner's folder leads out of the save folder (path: the folder it gives)
  };
  Problem problem = Problem::None;
  std::string path;  // UTF-8
  bool Ok() const { return problem == Problem::None; }
};

// Where the system says what is mounted and what should be; tests give files of their own.
struct MountTables {
  std::string fstab = "/etc/fstab";
  std::string mounts = "/proc/self/mounts";
};

// The save folder (UTF-8) and the owner's folder below it (GBK) of an album recorded earlier.
// The folder is never made here: a drive that is not there must not be stood in for by a
// new folder of the same name on the root file system.
SaveFolderCheck CheckRecordedFolder(const std::string& saveFolder, const std::string& userFolder,
                                    const MountTables& tables = {});

// Whether path is folder or lies below it, both read lexically ("." and ".." resolved, no
// link followed).
bool StaysBelow(const std::string& folder, const std::string& path);

// The folder as an absolute path, "." and ".." resolved; as given when it cannot be made one.
std::string AbsoluteSaveFolder(const std::string& folder);

}  // namespace moque::download
