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
  // A path that opens this very file (for a writer that takes a path).
  std::string OpenPath() const;
  int64_t Size() const;  // -1 when unknown
  // Gives the file its name. Without replace the name is taken only while it is free, at
  // that very moment, so a file another process saved is never replaced. On Failed,
  // *error (if given) gets the errno.
  enum class Result { Published, Taken, Failed };
  Result Publish(const std::string& path, bool replace, int* error = nullptr);

 private:
  std::string folder_;
  int fd_ = -1;
};

}  // namespace moque::download
