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

std::atomic<bool> unnamedAllowed{true};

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

void UnnamedFile::AllowUnnamed(bool allow) { unnamedAllowed.store(allow); }

UnnamedFile::UnnamedFile(const std::string& folder) : folder_(folder) {
  // Read and write: a resumed picture's digest reads back the bytes an earlier attempt kept.
  if (unnamedAllowed.load()) fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0 && !KnownReopenable(folder)) {
    // Naming the file links it through its /proc path; where /proc cannot open it, do without.
    const int probe = ::open(OpenPath().c_str(), O_WRONLY | O_CLOEXEC);
    if (probe >= 0) {
      ::close(probe);
      RememberReopenable(folder);
    } else {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) OpenNamed();
}

UnnamedFile::~UnnamedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!named_.empty()) ::unlink(named_.c_str());
}

std::string UnnamedFile::OpenPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

std::string UnnamedFile::OwnName() const {
  static std::atomic<unsigned> counter{0};
  std::string folder = folder_;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + ".moque-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".part";
}

void UnnamedFile::OpenNamed() {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = OwnName();
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      named_ = name;
      return;
    }
    if (errno != EEXIST) break;
  }
  error_ = errno;
}

UnnamedFile::Result UnnamedFile::Publish(const std::string& path, bool replace, int* error) {
  auto failed = [error](int code) {
    if (error) *error = code;
    return Result::Failed;
  };
  if (fd_ < 0) return failed(EBADF);
  if (!named_.empty()) return PublishNamed(path, replace, error);
  const std::string self = OpenPath();
  // linkat never replaces: the name is ours only if nobody holds it now.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return Result::Published;
  if (errno != EEXIST) return failed(errno);
  if (!replace) return Result::Taken;

  // The overwrite policy: link under a name of our own, then rename over the old file in
  // one step, so the name never shows a partial picture.
  for (int tries = 0; tries < 100; ++tries) {
    const std::string temporary = OwnName();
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

UnnamedFile::Result UnnamedFile::PublishNamed(const std::string& path, bool replace, int* error) {
  auto done = [this](int result) {
    if (result != 0) return false;
    named_.clear();
    return true;
  };
  if (replace) {
    if (done(::rename(named_.c_str(), path.c_str()))) return Result::Published;
  } else {
    if (done(::renameat2(AT_FDCWD, named_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE)))
      return Result::Published;
    // A file system that cannot rename without replacing may still link without replacing.
    if (errno == EINVAL || errno == ENOSYS) {
      if (::link(named_.c_str(), path.c_str()) == 0) {
        ::unlink(named_.c_str());
        named_.clear();
        return Result::Published;
      }
    }
    if (errno == EEXIST) return Result::Taken;
  }
  if (error) *error = errno;
  return Result::Failed;
}

}  // namespace moque::download
