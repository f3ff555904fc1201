#include "archive/archive.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>  // the clocks: <chrono> itself does not build with GBK literals (its µs suffix)

#include "text/text_ops.h"

namespace moque::archive {
namespace {

// Each step takes a file of the version before it to the next; a file is upgraded in place,
// one transaction a step, so a killed upgrade leaves the older version whole.
const char* const kUpgrades[kSchemaVersion] = {
    // 1: the albums and their pictures.
    "CREATE TABLE albums("
    "  id INTEGER PRIMARY KEY,"
    "  kind TEXT NOT NULL, owner TEXT NOT NULL, address TEXT NOT NULL, name TEXT NOT NULL,"
    "  save_folder TEXT NOT NULL, user_folder TEXT NOT NULL,"
    "  name_mode INTEGER NOT NULL, prefix TEXT NOT NULL, suffix TEXT NOT NULL, duplicate_policy INTEGER NOT NULL,"
    "  first_time INTEGER NOT NULL, last_time INTEGER NOT NULL,"
    "  UNIQUE(kind, owner, address));"
    "CREATE TABLE pictures("
    "  id INTEGER PRIMARY KEY,"
    "  album_id INTEGER,"
    "  kind TEXT NOT NULL, owner TEXT NOT NULL, album_address TEXT NOT NULL, album_name TEXT NOT NULL,"
    "  address TEXT NOT NULL, path TEXT NOT NULL, size INTEGER NOT NULL, time INTEGER NOT NULL,"
    "  sha256 TEXT NOT NULL,"
    "  UNIQUE(kind, address));",
    // 2: listing and forgetting an album find its pictures without reading them all.
    "CREATE INDEX pictures_by_album ON pictures(album_id);",
    // 3: a picture saved again under another address is found by its content.
    "CREATE INDEX pictures_by_sha256 ON pictures(sha256);",
};

std::string ToText(const std::string& gbk) { return GbkToUtf8(gbk); }
std::string FromText(const unsigned char* utf8) {
  return utf8 ? Utf8ToGbk(reinterpret_cast<const char*>(utf8)) : std::string();
}
std::string Raw(const unsigned char* utf8) { return utf8 ? reinterpret_cast<const char*>(utf8) : ""; }

// A prepared statement, reset after each use so that it holds no read lock between uses.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ready() const { return stmt_ != nullptr; }

  Statement& Bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int i, int64_t value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return sqlite3_step(stmt_); }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  int64_t Int(int i) { return sqlite3_column_int64(stmt_, i); }
  const unsigned char* Text(int i) { return sqlite3_column_text(stmt_, i); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

struct Resetting {
  Statement& s;
  ~Resetting() { s.Reset(); }
};

constexpr const char* kAlbumColumns =
    "a.id, a.kind, a.owner, a.address, a.name, a.save_folder, a.user_folder, a.name_mode, a.prefix, a.suffix,"
    " a.duplicate_policy, a.first_time, a.last_time,"
    " (SELECT count(*) FROM pictures p WHERE p.album_id = a.id)";

AlbumRecord AlbumOfRow(Statement& s) {
  AlbumRecord a;
  a.id = s.Int(0);
  a.kind = FromText(s.Text(1));
  a.owner = FromText(s.Text(2));
  a.address = FromText(s.Text(3));
  a.name = FromText(s.Text(4));
  a.saveFolder = Raw(s.Text(5));
  a.userFolder = FromText(s.Text(6));
  a.nameMode = static_cast<int>(s.Int(7));
  a.prefix = FromText(s.Text(8));
  a.suffix = FromText(s.Text(9));
  a.duplicatePolicy = static_cast<int>(s.Int(10));
  a.firstTime = s.Int(11);
  a.lastTime = s.Int(12);
  a.pictures = s.Int(13);
  return a;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Two programs opening a new archive at once can meet while one of them turns WAL on; the
// other is then told "busy" at once, without the busy timeout, and asks again.
bool TurnWalOn(sqlite3* db) {
  for (int waitedMs = 0;; waitedMs += 10) {
    if (Exec(db, "PRAGMA journal_mode = WAL")) return true;
    const int code = sqlite3_errcode(db) & 0xff;
    if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || waitedMs >= kBusyTimeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

struct Archive::Statements {
  explicit Statements(sqlite3* db)
      : find(db, "SELECT path FROM pictures WHERE kind = ?1 AND address = ?2"),
        content(db, "SELECT path FROM pictures WHERE sha256 = ?1 AND path > ?2 AND path < ?2 || x'ff'"),
        album(db,
              "INSERT INTO albums(kind, owner, address, name, save_folder, user_folder, name_mode, prefix, suffix,"
              " duplicate_policy, first_time, last_time) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)"
              " ON CONFLICT(kind, owner, address) DO UPDATE SET name = ?4, save_folder = ?5, user_folder = ?6,"
              " name_mode = ?7, prefix = ?8, suffix = ?9, duplicate_policy = ?10, last_time = ?11"
              " RETURNING id"),
        picture(db,
                "INSERT INTO pictures(album_id, kind, owner, album_address, album_name, address, path, size, time,"
                " sha256) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
                " ON CONFLICT(kind, address) DO UPDATE SET album_id = ?1, owner = ?3, album_address = ?4,"
                " album_name = ?5, path = ?7, size = ?8, time = ?9,"
                " sha256 = CASE WHEN ?10 = '' THEN sha256 ELSE ?10 END"),
        begin(db, "BEGIN IMMEDIATE"),
        commit(db, "COMMIT"),
        rollback(db, "ROLLBACK") {}
  bool Ready() const {
    return find.Ready() && content.Ready() && album.Ready() && picture.Ready() && begin.Ready() && commit.Ready() && rollback.Ready();
  }
  Statement find, content, album, picture, begin, commit, rollback;
};

std::unique_ptr<Archive> Archive::Open(const std::string& path, std::string* problem, Access access) {
  std::unique_ptr<Archive> archive(new Archive(path));
  auto fail = [&](const std::string& why) {
    if (problem) *problem = "the download archive " + path + " cannot be used: " + why;
    return nullptr;
  };
  const bool record = access == Access::Record;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (!record && !std::filesystem::exists(path, error)) return fail("there is no such file");
  if (record && !folder.empty() && !std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) return fail(error.message());
  }
  // The file as the system lets it be opened: for recording, else for reading; a file on a
  // medium nothing may be written to (no room even for the shared-memory file of its log)
  // is read as it stands.
  sqlite3* db = nullptr;
  auto open = [&](const std::string& name, int flags) {
    sqlite3_close_v2(db);
    db = nullptr;
    const int opened = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    archive->db_ = db;
    if (opened != SQLITE_OK) return opened;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // Reading the version is the first look into the file: one that is no database fails
    // here, before anything is written to it.
    Statement s(db, "PRAGMA user_version");
    return s.Ready() && s.Step() == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db);
  };
  int opened = open(path, record ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY);
  if ((opened & 0xff) == SQLITE_CANTOPEN || (opened & 0xff) == SQLITE_READONLY) {
    opened = open(path, SQLITE_OPEN_READONLY);
    if ((opened & 0xff) == SQLITE_CANTOPEN || (opened & 0xff) == SQLITE_READONLY) {
      char* uri = sqlite3_mprintf("file:%q?immutable=1", path.c_str());
      opened = open(uri ? uri : path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
      sqlite3_free(uri);
    }
  }
  if (opened != SQLITE_OK) return fail(db ? sqlite3_errmsg(db) : sqlite3_errstr(opened));
  // A lookup for each picture of a list: the file is read through memory mapped pages, and
  // the pages read stay in a cache large enough for the index of a big collection.
  Exec(db, "PRAGMA mmap_size = 268435456");
  Exec(db, "PRAGMA cache_size = -16384");

  // The version and the tables are read in one statement, so that both come from one state
  // of the file while another program may be upgrading it.
  int version = -1, tables = 0, own = 0;
  {
    Statement s(db,
                "SELECT (SELECT user_version FROM pragma_user_version), count(*),"
                " count(CASE WHEN name IN ('albums', 'pictures') THEN 1 END) FROM sqlite_master"
                " WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    if (!s.Ready() || s.Step() != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    version = static_cast<int>(s.Int(0));
    tables = static_cast<int>(s.Int(1));
    own = static_cast<int>(s.Int(2));
  }
  // Another program's database is left exactly as it is: only a file without tables, or one
  // with the archive's own, is taken.
  if ((version == 0 && tables > 0) || (version > 0 && own < 2))
    return fail("it is another program's database, not a download archive; it was left as it is");
  if (version > kSchemaVersion)
    return fail("it was written by a newer version of this program (schema " + std::to_string(version) + ")");
  if (!record && version == 0) return fail("it holds nothing yet");

  archive->readOnly_ = !record || sqlite3_db_readonly(db, "main") == 1;
  if (!archive->readOnly_) {
    // WAL lets readers and one writer work at once; NORMAL syncs at checkpoints only, which
    // still keeps the file consistent when the process is killed.
    if (!TurnWalOn(db) || !Exec(db, "PRAGMA synchronous = NORMAL")) {
      // The folder may not take the WAL file: the file is read as it is.
      archive->readOnly_ = true;
    }
  }
  if (!archive->readOnly_) {
    for (int step = version; step < kSchemaVersion; ++step) {
      const std::string sql = std::string("BEGIN IMMEDIATE;") + kUpgrades[step] +
                              "PRAGMA user_version = " + std::to_string(step + 1) + ";COMMIT;";
      char* message = nullptr;
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        Exec(db, "ROLLBACK");
        // Another process may have upgraded it meanwhile.
        Statement again(db, "PRAGMA user_version");
        if (again.Ready() && again.Step() == SQLITE_ROW && again.Int(0) >= step + 1) continue;
        return fail(why);
      }
    }
  } else if (version < kSchemaVersion) {
    return fail(version == 0 ? "it is read-only and empty" : "it is read-only and of an older version");
  }
  archive->statements_ = std::make_unique<Statements>(db);
  if (!archive->statements_->Ready()) return fail(sqlite3_errmsg(db));
  if (archive->readOnly_ && record && problem)
    *problem = "the download archive " + path + " is read-only: nothing is recorded";
  return archive;
}

Archive::Archive(std::string path) : path_(std::move(path)) {}

Archive::~Archive() {
  statements_.reset();
  sqlite3_close_v2(db_);
}

bool Archive::Writable() const { return !readOnly_; }

std::string Archive::Failure(const std::string& what) {
  std::string why = sqlite3_errmsg(db_);
  if (readOnly_) why = "it is read-only";
  problem_ = "the download archive " + path_ + " cannot be written (" + what + "): " + why;
  return problem_;
}

std::string Archive::Problem() {
  std::lock_guard lock(mutex_);
  return problem_;
}

std::optional<std::string> Archive::Find(const std::string& kind, const std::string& address) {
  return FindAll(kind, {address}).front();
}

std::vector<std::optional<std::string>> Archive::FindAll(const std::string& kind,
                                                        const std::vector<std::string>& addresses) {
  std::lock_guard lock(mutex_);
  std::vector<std::optional<std::string>> found;
  found.reserve(addresses.size());
  // One read transaction for the list: each lookup on its own would take and give back
  // the file's locks.
  const bool held = Exec(db_, "BEGIN");
  const std::string kindText = ToText(kind);
  Statement& s = statements_->find;
  auto look = [&](const std::string& address) -> std::optional<std::string> {
    s.Bind(1, kindText).Bind(2, ToText(address));
    std::optional<std::string> path;
    if (s.Step() == SQLITE_ROW) path = Raw(s.Text(0));
    s.Reset();
    return path;
  };
  for (const std::string& address : addresses) {
    std::optional<std::string> path = look(address);
    // The same picture over the other scheme, or with its default port written out.
    for (const std::string& other : path ? std::vector<std::string>{} : EquivalentAddresses(address)) {
      path = look(other);
      if (path) break;
    }
    found.push_back(std::move(path));
  }
  if (held) Exec(db_, "COMMIT");
  return found;
}

std::optional<std::string> Archive::FindContent(const std::string& sha256, const std::string& folder) {
  if (sha256.empty() || folder.empty()) return std::nullopt;
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  std::lock_guard lock(mutex_);
  Statement& s = statements_->content;
  Resetting reset{s};
  s.Bind(1, sha256).Bind(2, prefix);
  while (s.Step() == SQLITE_ROW) {
    const std::string path = Raw(s.Text(0));
    // In the folder itself, not in one below it.
    if (path.size() > prefix.size() && path.find('/', prefix.size()) == std::string::npos) return path;
  }
  return std::nullopt;
}

std::vector<std::string> Archive::ContentsIn(const std::string& folder) {
  std::vector<std::string> contents;
  if (folder.empty()) return contents;
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT sha256, path FROM pictures WHERE path > ?1 AND path < ?1 || x'ff' AND sha256 != ''");
  if (!s.Ready()) return contents;
  s.Bind(1, prefix);
  while (s.Step() == SQLITE_ROW) {
    const std::string path = Raw(s.Text(1));
    if (path.find('/', prefix.size()) == std::string::npos) contents.push_back(Raw(s.Text(0)));
  }
  return contents;
}

std::vector<std::string> EquivalentAddresses(const std::string& address) {
  const size_t colon = address.find("://");
  if (colon == std::string::npos) return {};
  std::string scheme = address.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return {};
  const size_t hostStart = colon + 3;
  const size_t hostEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
  const std::string authority = address.substr(hostStart, hostEnd - hostStart);
  const std::string rest = address.substr(hostEnd);
  std::string host = authority, port;
  const size_t portColon = authority.rfind(':');
  if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  if (host.empty()) return {};
  const bool defaultPort = port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
  std::vector<std::string> forms;
  if (defaultPort) {
    forms = {"http://" + host + rest, "http://" + host + ":80" + rest, "https://" + host + rest,
             "https://" + host + ":443" + rest};
  } else {
    forms = {"http://" + host + ":" + port + rest, "https://" + host + ":" + port + rest};
  }
  forms.erase(std::remove(forms.begin(), forms.end(), address), forms.end());
  return forms;
}

int64_t Archive::RecordAlbum(const AlbumRecord& a) {
  std::lock_guard lock(mutex_);
  if (readOnly_) {
    Failure("an album");
    return 0;
  }
  Statement& s = statements_->album;
  Resetting reset{s};
  s.Bind(1, ToText(a.kind)).Bind(2, ToText(a.owner)).Bind(3, ToText(a.address)).Bind(4, ToText(a.name));
  s.Bind(5, a.saveFolder).Bind(6, ToText(a.userFolder)).Bind(7, int64_t{a.nameMode});
  s.Bind(8, ToText(a.prefix)).Bind(9, ToText(a.suffix)).Bind(10, int64_t{a.duplicatePolicy}).Bind(11, a.lastTime);
  if (s.Step() != SQLITE_ROW) {
    Failure("an album");
    return 0;
  }
  const int64_t id = s.Int(0);
  if (s.Step() != SQLITE_DONE) {
    Failure("an album");
    return 0;
  }
  return id;
}

bool Archive::RecordPictures(const std::vector<PictureRecord>& pictures) {
  if (pictures.empty()) return true;
  std::lock_guard lock(mutex_);
  if (readOnly_) {
    Failure("pictures");
    return false;
  }
  Statements& st = *statements_;
  auto run = [](Statement& s) {
    const int code = s.Step();
    s.Reset();
    return code == SQLITE_DONE;
  };
  if (!run(st.begin)) {
    Failure("pictures");
    return false;
  }
  for (const PictureRecord& p : pictures) {
    Statement& s = st.picture;
    if (p.albumId > 0) s.Bind(1, p.albumId);
    s.Bind(2, ToText(p.kind)).Bind(3, ToText(p.owner)).Bind(4, ToText(p.albumAddress)).Bind(5, ToText(p.albumName));
    s.Bind(6, ToText(p.address)).Bind(7, p.path).Bind(8, p.size).Bind(9, p.time).Bind(10, p.sha256);
    if (!run(s)) {
      Failure("pictures");
      run(st.rollback);
      return false;
    }
  }
  if (!run(st.commit)) {
    Failure("pictures");
    run(st.rollback);
    return false;
  }
  return true;
}

std::vector<AlbumRecord> Archive::Albums() {
  std::lock_guard lock(mutex_);
  std::vector<AlbumRecord> albums;
  Statement s(db_, (std::string("SELECT ") + kAlbumColumns + " FROM albums a ORDER BY a.id").c_str());
  while (s.Ready() && s.Step() == SQLITE_ROW) albums.push_back(AlbumOfRow(s));
  return albums;
}

std::optional<AlbumRecord> Archive::Album(int64_t id) {
  std::lock_guard lock(mutex_);
  Statement s(db_, (std::string("SELECT ") + kAlbumColumns + " FROM albums a WHERE a.id = ?1").c_str());
  if (!s.Ready()) return std::nullopt;
  s.Bind(1, id);
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  return AlbumOfRow(s);
}

bool Archive::Forget(int64_t id) {
  std::lock_guard lock(mutex_);
  if (readOnly_) {
    Failure("forgetting an album");
    return false;
  }
  Statement pictures(db_, "DELETE FROM pictures WHERE album_id = ?1");
  Statement album(db_, "DELETE FROM albums WHERE id = ?1");
  if (!Exec(db_, "BEGIN IMMEDIATE")) {
    Failure("forgetting an album");
    return false;
  }
  pictures.Bind(1, id);
  album.Bind(1, id);
  const bool ok = pictures.Step() == SQLITE_DONE && album.Step() == SQLITE_DONE;
  const bool found = sqlite3_changes(db_) > 0;
  if (!ok || !Exec(db_, "COMMIT")) {
    Failure("forgetting an album");
    Exec(db_, "ROLLBACK");
    return false;
  }
  return found;
}

}  // namespace moque::archive
