#include "download/album_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "download/internal/picture_names.h"
#include "text/text_ops.h"

namespace moque::download {
namespace {

std::mutex folderMutex;
std::string givenFolder;

// A folder of this user's alone: made owner-only, and taken only when it is ours and no link.
bool OwnFolder(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

std::string LockFolder() {
  {
    std::lock_guard lock(folderMutex);
    if (!givenFolder.empty()) return givenFolder;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    const std::string folder = std::string(runtime) + "/moque-album-locks";
    if (OwnFolder(folder)) return folder;
  }
  std::error_code ignored;
  const std::string folder =
      (std::filesystem::temp_directory_path(ignored) / ("moque-album-locks-" + std::to_string(::getuid()))).string();
  return OwnFolder(folder) ? folder : "";
}

// The lock file's name: a hash of the folder as the file system resolves it, so that two
// spellings of one folder (a link, "..") share a lock.
std::string LockName(const std::string& folder) {
  std::error_code ignored;
  std::string key = std::filesystem::weakly_canonical(folder, ignored).lexically_normal().string();
  if (key.empty()) key = folder;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ULL;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

void SetAlbumLockFolder(const std::string& folder) {
  std::lock_guard lock(folderMutex);
  givenFolder = folder;
}

AlbumLocks::~AlbumLocks() {
  for (int fd : fds_) ::close(fd);  // closing the file gives its lock back
}

std::unique_ptr<AlbumLocks> AlbumLocks::Take(const std::vector<PictureJob>& jobs, const RunOptions& options,
                                            const std::function<bool()>& stopped,
                                            const std::function<void(const std::string&)>& waiting) {
  std::unique_ptr<AlbumLocks> locks(new AlbumLocks);
  std::set<std::string> folders;  // in order, so that two programs never wait for each other
  for (const PictureJob& job : jobs)
    folders.insert(GbkToUtf8(PictureDirectory(options.saveFolder, options.userFolder, job.album)));
  if (folders.empty()) return locks;
  const std::string lockFolder = LockFolder();
  if (lockFolder.empty()) return locks;
  for (const std::string& folder : folders) {
    const std::string path = lockFolder + "/" + LockName(folder);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;
    locks->fds_.push_back(fd);
    bool told = false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (stopped && stopped()) return nullptr;
      if (!told && waiting) waiting(folder);
      told = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return locks;
}

}  // namespace moque::download
