// The download archive: what was downloaded, across runs, in one SQLite file. It remembers
// every picture saved (or skipped because its file was there) and every album run, so that a
// later run can fetch only what is new and `sync` can read the albums again.
//
// Texts given and returned are GBK, as in the rest of the core, save for paths, which are in
// the file system's form (UTF-8); the file holds UTF-8 throughout, so that any SQLite tool
// shows it as it is. One Archive may be used from many threads; several processes may record
// into one file at once (WAL, a busy timeout, one short transaction per batch).
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace moque::archive {

// The schema version a file is upgraded to.
inline constexpr int kSchemaVersion = 3;
// How long a write waits for another process's transaction before it gives up.
inline constexpr int kBusyTimeoutMs = 5000;

struct AlbumRecord {
  int64_t id = 0;  // given by the archive
  std::string kind;      // the kind's key ("yupoo", "163", ...)
  std::string owner;     // the user name (or page address) the album list was read for
  std::string address;   // the album's address as its row holds it
  std::string name;
  std::string saveFolder;  // file-system form
  std::string userFolder;  // the folder below it (GBK)
  int nameMode = 0;         // NameMode's value
  std::string prefix, suffix;
  int duplicatePolicy = 0;  // DuplicatePolicy's value
  int64_t firstTime = 0, lastTime = 0;  // seconds since the epoch
  int64_t pictures = 0;  // pictures recorded for it (read only)
};

struct PictureRecord {
  int64_t albumId = 0;  // 0 when the album was not recorded
  std::string kind, owner, albumAddress, albumName;
  std::string address;
  std::string path;  // file-system form
  int64_t size = 0;
  int64_t time = 0;
  std::string sha256;  // lower-case hex, "" when not known
};

// The other spellings of an http or https address that name the same picture: the other
// scheme, and the default port written out or left out ("http://h/x" and "https://h:443/x").
std::vector<std::string> EquivalentAddresses(const std::string& address);

class Archive {
 public:
  // Opens (creating it and its folder if need be) and upgrades the file. nullptr when it
  // cannot be used, with *problem saying why (naming the file). A file that opens but cannot
  // be written is returned read-only (Writable() false) with *problem set: it still answers
  // lookups.
  // With Access::Read nothing is created or changed: a file that is not there is a problem,
  // and the archive answers lookups only. A file of another program (tables but not the
  // archive's) is refused unchanged either way.
  enum class Access { Record, Read };
  static std::unique_ptr<Archive> Open(const std::string& path, std::string* problem, Access access = Access::Record);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  const std::string& Path() const { return path_; }
  bool Writable() const;

  // The path recorded for the picture at this address of that kind, if the archive holds it
  // (under this address or one of EquivalentAddresses).
  std::optional<std::string> Find(const std::string& kind, const std::string& address);
  bool Holds(const std::string& kind, const std::string& address) { return Find(kind, address).has_value(); }
  // Find for each address, in one read of the file: a picture list is looked up at once.
  std::vector<std::optional<std::string>> FindAll(const std::string& kind, const std::vector<std::string>& addresses);

  // The path of a picture recorded with this content (SHA-256, lower-case hex) in this
  // folder (file-system form), if any.
  std::optional<std::string> FindContent(const std::string& sha256, const std::string& folder);
  // The contents (SHA-256, lower-case hex) recorded for pictures in this folder, in one read.
  std::vector<std::string> ContentsIn(const std::string& folder);

  // Records the album (by kind, owner and address), keeping its first time; its id, or 0
  // when it could not be written (see Problem).
  int64_t RecordAlbum(const AlbumRecord& album);
  // Records the pictures in one transaction: all of them or none.
  bool RecordPictures(const std::vector<PictureRecord>& pictures);

  std::vector<AlbumRecord> Albums();
  std::optional<AlbumRecord> Album(int64_t id);
  // Removes the album and what was recorded of its pictures; false when there is no such album.
  bool Forget(int64_t id);

  // Why the last write failed (naming the file), "" when it did not.
  std::string Problem();

 private:
  explicit Archive(std::string path);
  std::string Failure(const std::string& what);

  std::string path_;
  sqlite3* db_ = nullptr;
  bool readOnly_ = false;
  std::mutex mutex_;
  std::string problem_;
  struct Statements;
  std::unique_ptr<Statements> statements_;
};

}  // namespace moque::archive
