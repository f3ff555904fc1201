// A file that gets its name only once it is complete. Until then it has no name in its
// folder, so a transfer that fails, or a process that ends mid-transfer, leaves nothing
// behind (Linux O_TMPFILE). Where the file system cannot make such a file, it is a hidden
// file of its own name in the same folder until it is named, so a name it is to replace
// still holds the old file while the transfer runs.
#pragma once
#include <cstdint>
#include <string>

namespace moque::download {

class UnnamedFile {
 public:
  // A new file in the folder; Usable() is false when no file can be made there at all.
  explicit UnnamedFile(const std::string& folder);
  ~UnnamedFile();
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;

  bool Usable() const { return fd_ >= 0; }
  // Why the file could not be made (an errno), when it is not usable.
  int Error() const { return error_; }
  // The open file, written by the transfer; it stays this object's to close.
  int Fd() const { return fd_; }
  // Gives the file its name. Without replace the name is taken only while it is free, at
  // that very moment, so a file another process saved is never replaced. On Failed,
  // *error (if given) gets the errno.
  enum class Result { Published, Taken, Failed };
  Result Publish(const std::string& path, bool replace, int* error = nullptr);

  // Whether new files may be unnamed ones (tests turn this off to see the named form).
  static void AllowUnnamed(bool allow);

 private:
  // A path that opens this very file, through /proc.
  std::string OpenPath() const;
  // A hidden name of this process's own in the folder, for a file or a link on its way.
  std::string OwnName() const;
  void OpenNamed();
  Result PublishNamed(const std::string& path, bool replace, int* error);

  std::string folder_;
  std::string named_;  // the file's own name while it is a named one
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace moque::download
