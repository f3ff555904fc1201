// A file that gets its name only once it is complete. Until then it has no name in its
// folder, so a transfer that fails, or a process that ends mid-transfer, leaves nothing
// behind (Linux O_TMPFILE).
#pragma once
#include <cstdint>
#include <string>

namespace moque::download {

class UnnamedFile {
 public:
  // An unnamed file in the folder; Usable() is false where the file system cannot make one.
  explicit UnnamedFile(const std::string& folder);
  ~UnnamedFile();
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;

  bool Usable() const { return fd_ >= 0; }
  // The open file, written by the transfer; it stays this object's to close.
  int Fd() const { return fd_; }
  // Gives the file its name. Without replace the name is taken only while it is free, at
  // that very moment, so a file another process saved is never replaced. On Failed,
  // *error (if given) gets the errno.
  enum class Result { Published, Taken, Failed };
  Result Publish(const std::string& path, bool replace, int* error = nullptr);

 private:
  // A path that opens this very file, through /proc.
  std::string OpenPath() const;

  std::string folder_;
  int fd_ = -1;
};

}  // namespace moque::download
