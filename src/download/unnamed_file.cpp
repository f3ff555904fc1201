#include "download/internal/unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unordered_set>

namespace moque::download {
namespace {

// Folders whose unnamed files were reopened by path once: the answer does not change for
// the life of the process, so the probe is not paid again for every picture.
std::mutex reopenedMutex;
std::unordered_set<std::string> reopenedFolders;

bool KnownReopenable(const std::string& folder) {
  std::lock_guard lock(reopenedMutex);
  return reopenedFolders.count(folder) != 0;
}

void RememberReopenable(const std::string& folder) {
  std::lock_guard lock(reopenedMutex);
  reopenedFolders.insert(folder);
}

}  // namespace

UnnamedFile::UnnamedFile(const std::string& folder) : folder_(folder) {
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0 || KnownReopenable(folder)) return;
  // Naming the file links it through its /proc path; where /proc cannot open it, do without.
  const int probe = ::open(OpenPath().c_str(), O_WRONLY | O_CLOEXEC);
  if (probe < 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  ::close(probe);
  RememberReopenable(folder);
}

UnnamedFile::~UnnamedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string UnnamedFile::OpenPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

UnnamedFile::Result UnnamedFile::Publish(const std::string& path, bool replace, int* error) {
  auto failed = [error](int code) {
    if (error) *error = code;
    return Result::Failed;
  };
  if (fd_ < 0) return failed(EBADF);
  const std::string self = OpenPath();
  // linkat never replaces: the name is ours only if nobody holds it now.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return Result::Published;
  if (errno != EEXIST) return failed(errno);
  if (!replace) return Result::Taken;

  // The overwrite policy: link under a name of our own, then rename over the old file in
  // one step, so the name never shows a partial picture.
  static std::atomic<unsigned> counter{0};
  std::string folder = folder_;
  if (folder.empty() || folder.back() != '/') folder += '/';
  for (int tries = 0; tries < 100; ++tries) {
    const std::string temporary = folder + ".moque-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1)) + ".part";
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return failed(errno);
    }
    if (::rename(temporary.c_str(), path.c_str()) == 0) return Result::Published;
    const int code = errno;
    ::unlink(temporary.c_str());
    return failed(code);
  }
  return failed(EEXIST);
}

}  // namespace moque::download
