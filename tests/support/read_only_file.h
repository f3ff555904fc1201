// A file no write reaches while the object lives, root's writes included: mode 0444 for
// another user, the file system's immutable flag for root (who writes to any mode). The
// flag is cleared again however the test ends, so that its folder can be removed.
#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace moque::test {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {
    if (::geteuid() != 0) {
      set_ = ::chmod(path_.c_str(), 0444) == 0;
    } else {
      immutable_ = SetImmutable(true);
      set_ = immutable_;
    }
  }
  ~ReadOnlyFile() {
    if (immutable_) SetImmutable(false);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  // False where root's file system has no immutable files: the test cannot stand.
  bool Set() const { return set_; }

 private:
  bool SetImmutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  std::string path_;
  bool immutable_ = false;
  bool set_ = false;
};

}  // namespace moque::test
