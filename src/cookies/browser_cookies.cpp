#include "cookies/browser_cookies.h"

#include <lz4.h>
#include <sqlite3.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

namespace moque {
namespace {

namespace fs = std::filesystem;
using Browser = BrowserSource::Browser;

std::string BrowserName(Browser browser) {
  switch (browser) {
    case Browser::Firefox: return "firefox";
    case Browser::Chrome: return "chrome";
    case Browser::Chromium: break;
  }
  return "chromium";
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

fs::path Home() { return Environment("HOME"); }

bool IsFile(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

fs::path ConfigHome() {
  const std::string config = Environment("XDG_CONFIG_HOME");
  return config.empty() ? Home() / ".config" : fs::path(config);
}

// Firefox keeps its profiles in ~/.mozilla/firefox, or (new accounts of newer versions) in
// the configuration folder; the snap and flatpak builds under their own folders.
std::vector<fs::path> FirefoxRoots() {
  return {Home() / ".mozilla/firefox", ConfigHome() / "mozilla/firefox", Home() / "snap/firefox/common/.mozilla/firefox",
          Home() / ".var/app/org.mozilla.firefox/.mozilla/firefox"};
}

// The "Name=" of each profile in profiles.ini, with its folder.
std::vector<std::pair<std::string, fs::path>> FirefoxNamedProfiles(const fs::path& root) {
  std::vector<std::pair<std::string, fs::path>> named;
  std::ifstream ini(root / "profiles.ini");
  std::string line, name, path;
  bool relative = true;
  auto flush = [&] {
    if (!name.empty() && !path.empty()) named.emplace_back(name, relative ? root / path : fs::path(path));
    name.clear();
    path.clear();
    relative = true;
  };
  while (std::getline(ini, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') flush();
    else if (line.rfind("Name=", 0) == 0) name = line.substr(5);
    else if (line.rfind("Path=", 0) == 0) path = line.substr(5);
    else if (line.rfind("IsRelative=", 0) == 0) relative = line.substr(11) != "0";
  }
  flush();
  return named;
}

// The profile's cookie database: by path, by name (profiles.ini's or the folder's, whose
// name is "<random>.<name>"), or else the one used last.
std::optional<fs::path> FirefoxDatabase(const std::string& profile, std::string* error) {
  if (profile.find('/') != std::string::npos) {
    const fs::path given = profile;
    if (IsFile(given)) return given;
    if (IsFile(given / "cookies.sqlite")) return given / "cookies.sqlite";
    *error = "no Firefox cookie database (cookies.sqlite) in " + profile;
    return std::nullopt;
  }
  std::optional<fs::path> newest;
  fs::file_time_type newestTime{};
  for (const fs::path& root : FirefoxRoots()) {
    std::error_code failed;
    if (!profile.empty())
      for (const auto& [name, folder] : FirefoxNamedProfiles(root))
        if (name == profile && IsFile(folder / "cookies.sqlite")) return folder / "cookies.sqlite";
    for (const fs::directory_entry& entry : fs::directory_iterator(root, failed)) {
      const fs::path database = entry.path() / "cookies.sqlite";
      if (!IsFile(database)) continue;
      const std::string folder = entry.path().filename().string();
      if (!profile.empty()) {
        const bool named = folder == profile || (folder.size() > profile.size() &&
                                                 folder.compare(folder.size() - profile.size() - 1, std::string::npos,
                                                                "." + profile) == 0);
        if (named) return database;
        continue;
      }
      std::error_code noTime;
      const fs::file_time_type time = fs::last_write_time(database, noTime);
      if (!newest || time > newestTime) {
        newest = database;
        newestTime = time;
      }
    }
  }
  const std::string looked = (Home() / ".mozilla/firefox").string() + " or " + (ConfigHome() / "mozilla/firefox").string();
  if (!newest)
    *error = profile.empty() ? "no Firefox profile with a cookie database under " + looked
                             : "no Firefox profile named \"" + profile + "\" with a cookie database under " + looked;
  return newest;
}

// The profile a user-data folder's "Local State" names as used last ("Default" without one).
std::string LastUsedProfile(const fs::path& userData) {
  std::ifstream in(userData / "Local State", std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), {});
  if (text.size() > (16u << 20)) return "Default";
  const nlohmann::json state = nlohmann::json::parse(text, nullptr, false);
  if (state.is_object() && state.contains("profile") && state["profile"].is_object()) {
    const nlohmann::json& profile = state["profile"];
    if (profile.contains("last_used") && profile["last_used"].is_string()) {
      const std::string name = profile["last_used"].get<std::string>();
      if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") return name;
    }
  }
  return "Default";
}

std::optional<fs::path> ChromiumDatabase(Browser browser, const std::string& profile, std::string* error) {
  fs::path folder;
  if (profile.find('/') != std::string::npos) {
    folder = profile;
    if (IsFile(folder)) return folder;
    // A user-data folder (--user-data-dir) holds its profiles: the one its Local State names.
    if (IsFile(folder / "Local State")) folder /= LastUsedProfile(folder);
  } else {
    const fs::path root = ConfigHome() / (browser == Browser::Chrome ? "google-chrome" : "chromium");
    folder = root / (profile.empty() ? "Default" : profile);
  }
  // Newer builds keep it under Network/.
  const fs::path places[] = {folder / "Network" / "Cookies", folder / "Cookies"};
  for (const fs::path& database : places)
    if (IsFile(database)) return database;
  *error = "no " + BrowserName(browser) + " cookie database (Cookies) in " + folder.string() + " (looked for " +
           places[0].string() + " and " + places[1].string() +
           "; a profile's folder, its Cookies file, or a user-data folder with its Local State)";
  return std::nullopt;
}

// Copies left by runs that died while they read a database (they hold cookie values) go at
// the next start: folders of this user named for a process that is no more.
void RemoveDeadCopies(const fs::path& temp) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
    const std::string name = entry.path().filename().string();
    const std::string head = "moque-cookies-";
    if (name.rfind(head, 0) != 0) continue;
    const size_t dash = name.find('-', head.size());
    const std::string pid = name.substr(head.size(), dash == std::string::npos ? 0 : dash - head.size());
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (::kill(static_cast<pid_t>(std::stol(pid)), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

// A private copy of the database and its write-ahead log, gone with the object (and, should
// the process die first, at the next start); the folder is the owner's alone.
class DatabaseCopy {
 public:
  bool Make(const fs::path& database, std::string* error) {
    std::error_code noTemp;
    fs::path temp = fs::temp_directory_path(noTemp);
    if (noTemp) temp = "/tmp";
    RemoveDeadCopies(temp);
    std::string pattern = (temp / ("moque-cookies-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
      *error = "cannot make a temporary folder for a copy of " + database.string();
      return false;
    }
    folder_ = pattern;
    path_ = folder_ / "cookies.db";
    std::error_code failed;
    fs::copy_file(database, path_, failed);
    const fs::path wal = database.string() + "-wal";
    if (!failed && IsFile(wal)) fs::copy_file(wal, path_.string() + "-wal", failed);
    if (failed) *error = "cannot copy " + database.string() + ": " + failed.message();
    return !failed;
  }
  const fs::path& Path() const { return path_; }
  ~DatabaseCopy() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

 private:
  fs::path folder_;
  fs::path path_;
};

struct Database {
  sqlite3* db = nullptr;
  ~Database() { sqlite3_close(db); }
};

std::string Column(sqlite3_stmt* row, int column) {
  const void* bytes = sqlite3_column_blob(row, column);
  return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(row, column)))
               : std::string();
}

// Runs the query over the copy, row by row; false with *error when the copy is no database
// of the kind asked for.
template <class OnRow>
bool Query(const fs::path& path, const std::string& what, const char* sql, std::string* error, OnRow onRow) {
  Database database;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_open_v2(path.c_str(), &database.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(database.db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    *error = what + " is not a cookie database this program reads (" + sqlite3_errmsg(database.db) + ")";
    return false;
  }
  int step;
  bool ok = true;
  while (ok && (step = sqlite3_step(statement)) == SQLITE_ROW) ok = onRow(statement);
  sqlite3_finalize(statement);
  if (ok && step != SQLITE_DONE) {
    *error = what + " could not be read (" + sqlite3_errmsg(database.db) + ")";
    return false;
  }
  return ok;
}

Cookie FromHost(std::string host) {
  Cookie cookie;
  cookie.includeSubdomains = !host.empty() && host.front() == '.';
  if (cookie.includeSubdomains) host.erase(0, 1);
  cookie.domain = host;
  return cookie;
}

// Firefox keeps the cookies that end with the session (a usual login) only in its session
// store while it runs: sessionstore-backups/recovery.jsonlz4, JSON compressed as one LZ4
// block behind the magic "mozLz40\0" and the plain length (32 bits, little-endian).
constexpr size_t kMaxSessionBytes = 64u << 20;

bool ReadFirefoxSession(const fs::path& profile, std::vector<Cookie>* cookies, std::string* note) {
  const fs::path file = profile / "sessionstore-backups" / "recovery.jsonlz4";
  std::ifstream in(file, std::ios::binary);
  if (!in) return true;  // the browser is not running, or keeps no session
  std::string packed;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    packed.append(chunk, static_cast<size_t>(in.gcount()));
    if (packed.size() > kMaxSessionBytes) break;
  }
  const std::string magic("mozLz40\0", 8);
  auto unusable = [&](const std::string& why) {
    if (note) *note = "the session cookies in " + file.string() + " cannot be read (" + why + ")";
    return false;
  };
  if (packed.size() > kMaxSessionBytes) return unusable("larger than 64 MB");
  if (packed.size() < 12 || packed.compare(0, 8, magic) != 0) return unusable("not a mozLz4 file");
  const uint32_t length = static_cast<uint32_t>(static_cast<unsigned char>(packed[8])) |
                          static_cast<uint32_t>(static_cast<unsigned char>(packed[9])) << 8 |
                          static_cast<uint32_t>(static_cast<unsigned char>(packed[10])) << 16 |
                          static_cast<uint32_t>(static_cast<unsigned char>(packed[11])) << 24;
  if (length > 4 * kMaxSessionBytes) return unusable("larger than 256 MB");
  std::string plain(length, '\0');
  const int got = LZ4_decompress_safe(packed.data() + 12, plain.data(), static_cast<int>(packed.size() - 12),
                                      static_cast<int>(length));
  if (got < 0) return unusable("its compressed data is damaged");
  plain.resize(static_cast<size_t>(got));
  const nlohmann::json session = nlohmann::json::parse(plain, nullptr, false);
  if (!session.is_object()) return unusable("not JSON");
  const auto list = session.find("cookies");
  if (list == session.end() || !list->is_array()) return true;
  auto text = [](const nlohmann::json& item, const char* name) {
    const auto value = item.find(name);
    return value != item.end() && value->is_string() ? value->get<std::string>() : std::string();
  };
  for (const nlohmann::json& item : *list) {
    if (!item.is_object()) continue;
    // Partitioned ones are another site's, as in the database.
    const auto origin = item.find("originAttributes");
    if (origin != item.end() && origin->is_object() &&
        (!text(*origin, "partitionKey").empty() || !text(*origin, "firstPartyDomain").empty()))
      continue;
    Cookie cookie = FromHost(text(item, "host"));
    cookie.name = text(item, "name");
    cookie.value = text(item, "value");
    cookie.path = text(item, "path").empty() ? "/" : text(item, "path");
    cookie.secure = item.value("secure", false) == true;
    cookie.httpOnly = item.value("httponly", false) == true;
    cookie.expires = 0;  // ends with the session
    const bool known = std::any_of(cookies->begin(), cookies->end(), [&](const Cookie& c) {
      return c.domain == cookie.domain && c.path == cookie.path && c.name == cookie.name;
    });
    if (!cookie.domain.empty() && !cookie.name.empty() && !known) cookies->push_back(std::move(cookie));
  }
  return true;
}

// Whether the table has the column (a browser's older databases lack the newer ones).
bool HasColumn(const fs::path& copy, const std::string& table, const std::string& column) {
  bool found = false;
  std::string ignored;
  Query(copy, "", ("SELECT name FROM pragma_table_info('" + table + "')").c_str(), &ignored,
        [&](sqlite3_stmt* row) {
          found = found || Column(row, 0) == column;
          return true;
        });
  return found;
}

bool ReadFirefox(const fs::path& copy, const std::string& what, std::vector<Cookie>* cookies, std::string* error) {
  // A cookie set inside another site's page (partitioned: its originAttributes name the top
  // site, partitionKey or the older firstPartyDomain) goes only there: never to the site itself.
  std::string sql = "SELECT host, path, isSecure, isHttpOnly, expiry, name, value FROM moz_cookies";
  if (HasColumn(copy, "moz_cookies", "originAttributes"))
    sql += " WHERE originAttributes NOT LIKE '%partitionKey=%' AND originAttributes NOT LIKE '%firstPartyDomain=%'";
  return Query(copy, what, sql.c_str(), error,
               [cookies](sqlite3_stmt* row) {
                 Cookie cookie = FromHost(Column(row, 0));
                 cookie.path = Column(row, 1);
                 cookie.secure = sqlite3_column_int(row, 2) != 0;
                 cookie.httpOnly = sqlite3_column_int(row, 3) != 0;
                 cookie.expires = sqlite3_column_int64(row, 4);
                 // Newer profiles count the expiry in milliseconds.
                 if (cookie.expires > 100000000000LL) cookie.expires /= 1000;
                 cookie.name = Column(row, 5);
                 cookie.value = Column(row, 6);
                 cookies->push_back(std::move(cookie));
                 return true;
               });
}

// The database's version from its meta table: 0 without one, -1 (with the text in *shown)
// when it is no number.
int ChromiumVersion(const fs::path& copy, std::string* shown) {
  int version = 0;
  std::string ignored;
  Query(copy, "", "SELECT value FROM meta WHERE key = 'version'", &ignored, [&](sqlite3_stmt* row) {
    const std::string text = Column(row, 0);
    const bool number = !text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string::npos;
    version = number ? std::atoi(text.c_str()) : -1;
    if (!number) *shown = text.substr(0, 40);
    return true;
  });
  return version;
}

bool ReadChromium(Browser browser, const fs::path& copy, const std::string& what, std::vector<Cookie>* cookies,
                  std::string* error, std::string* note) {
  std::string shownVersion;
  const int version = ChromiumVersion(copy, &shownVersion);
  if (version < 0) {
    *error = "the version in the meta table of " + what + " is not a number (\"" + shownVersion + "\")";
    return false;
  }
  // From version 24 on a value starts with a hash of its host.
  const bool hashPrefixed = version >= 24;
  int undecrypted = 0, decrypted = 0;
  std::string firstWhy;
  std::optional<std::string> keyringPassword;  // asked for once, at the first v11 value
  std::string sql = "SELECT host_key, path, is_secure, is_httponly, expires_utc, name, value, encrypted_value FROM cookies";
  // A partitioned cookie (its top_frame_site_key names the site it was set under) is left out.
  if (HasColumn(copy, "cookies", "top_frame_site_key")) sql += " WHERE top_frame_site_key = ''";
  const bool read = Query(copy, what, sql.c_str(), error, [&](sqlite3_stmt* row) {
    Cookie cookie = FromHost(Column(row, 0));
    cookie.path = Column(row, 1);
    cookie.secure = sqlite3_column_int(row, 2) != 0;
    cookie.httpOnly = sqlite3_column_int(row, 3) != 0;
    // Microseconds since 1601; 0 for a cookie that ends with the browser's session.
    const int64_t expires = sqlite3_column_int64(row, 4);
    cookie.expires = expires > 0 ? std::max<int64_t>(expires / 1000000 - 11644473600LL, 1) : 0;
    cookie.name = Column(row, 5);
    cookie.value = Column(row, 6);
    const std::string encrypted = Column(row, 7);
    if (!encrypted.empty()) {
      std::string keyError;
      if (encrypted.rfind("v11", 0) == 0 && !keyringPassword)
        keyringPassword = ChromiumKeyringPassword(browser, &keyError);
      std::string why;
      if (!DecryptChromiumValue(encrypted, keyringPassword.value_or(""), hashPrefixed, &cookie.value, &why)) {
        // One value that does not decrypt is that cookie lost, not the whole profile.
        if (firstWhy.empty()) firstWhy = why + (keyError.empty() ? "" : ": " + keyError);
        ++undecrypted;
        return true;
      }
      ++decrypted;
    }
    cookies->push_back(std::move(cookie));
    return true;
  });
  if (!read) return false;
  if (undecrypted > 0 && decrypted == 0 && cookies->empty()) {
    *error = "the cookies of " + what + " cannot be decrypted: " + firstWhy;
    return false;
  }
  if (undecrypted > 0 && note)
    *note = std::to_string(undecrypted) + (undecrypted == 1 ? " cookie" : " cookies") + " of " + what +
            " could not be decrypted and " + (undecrypted == 1 ? "was" : "were") + " left out: " + firstWhy;
  return true;
}

}  // namespace

bool ParseBrowserSource(const std::string& text, BrowserSource* source, std::string* error) {
  const size_t colon = text.find(':');
  std::string name = text.substr(0, colon);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (name == "firefox") source->browser = Browser::Firefox;
  else if (name == "chromium") source->browser = Browser::Chromium;
  else if (name == "chrome") source->browser = Browser::Chrome;
  else {
    *error = "unknown browser \"" + name + "\": use firefox, chromium or chrome, optionally with :PROFILE";
    return false;
  }
  source->profile = colon == std::string::npos ? "" : text.substr(colon + 1);
  // The shell leaves a "~" after the colon as it is.
  if (source->profile == "~" || source->profile.rfind("~/", 0) == 0)
    source->profile = Home().string() + source->profile.substr(1);
  return true;
}

bool ReadBrowserCookies(const BrowserSource& source, std::vector<Cookie>* cookies, std::string* error,
                        std::string* note) {
  const std::optional<fs::path> database = source.browser == Browser::Firefox
                                               ? FirefoxDatabase(source.profile, error)
                                               : ChromiumDatabase(source.browser, source.profile, error);
  if (!database) return false;
  DatabaseCopy copy;
  if (!copy.Make(*database, error)) return false;
  const std::string what = database->string();
  if (source.browser != Browser::Firefox) return ReadChromium(source.browser, copy.Path(), what, cookies, error, note);
  if (!ReadFirefox(copy.Path(), what, cookies, error)) return false;
  ReadFirefoxSession(database->parent_path(), cookies, note);
  return true;
}

bool LoadBrowserCookies(const std::string& text, std::string* error, int* added, std::string* note) {
  BrowserSource source;
  std::vector<Cookie> cookies;
  if (!ParseBrowserSource(text, &source, error) || !ReadBrowserCookies(source, &cookies, error, note)) return false;
  int tooLarge = 0;
  const int taken = AddCookies(cookies, &tooLarge);
  if (added) *added = taken;
  if (tooLarge > 0 && note) {
    // Browsers neither keep nor send such a cookie; no request could carry it whole.
    if (!note->empty()) *note += "; ";
    *note += std::to_string(tooLarge) + (tooLarge == 1 ? " cookie is" : " cookies are") +
             " larger than the 4 KB browsers send and left out";
  }
  return true;
}

}  // namespace moque
