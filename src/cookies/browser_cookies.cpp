#include "cookies/browser_cookies.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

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

// Firefox keeps its profiles here; the snap and flatpak builds under their own folders.
std::vector<fs::path> FirefoxRoots() {
  return {Home() / ".mozilla/firefox", Home() / "snap/firefox/common/.mozilla/firefox",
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
  if (!newest)
    *error = profile.empty() ? "no Firefox profile with a cookie database under " + (Home() / ".mozilla/firefox").string()
                             : "no Firefox profile named \"" + profile + "\" with a cookie database";
  return newest;
}

std::optional<fs::path> ChromiumDatabase(Browser browser, const std::string& profile, std::string* error) {
  fs::path folder;
  if (profile.find('/') != std::string::npos) {
    folder = profile;
    if (IsFile(folder)) return folder;
  } else {
    const std::string config = Environment("XDG_CONFIG_HOME");
    const fs::path root = (config.empty() ? Home() / ".config" : fs::path(config)) /
                          (browser == Browser::Chrome ? "google-chrome" : "chromium");
    folder = root / (profile.empty() ? "Default" : profile);
  }
  // Newer builds keep it under Network/.
  for (const fs::path& database : {folder / "Network" / "Cookies", folder / "Cookies"})
    if (IsFile(database)) return database;
  *error = "no " + BrowserName(browser) + " cookie database (Cookies) in " + folder.string();
  return std::nullopt;
}

// A private copy of the database and its write-ahead log, gone with the object.
class DatabaseCopy {
 public:
  bool Make(const fs::path& database, std::string* error) {
    std::error_code noTemp;
    fs::path temp = fs::temp_directory_path(noTemp);
    if (noTemp) temp = "/tmp";
    std::string pattern = (temp / "moque-cookies-XXXXXX").string();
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

int ChromiumVersion(const fs::path& copy) {
  int version = 0;
  std::string ignored;
  Query(copy, "", "SELECT value FROM meta WHERE key = 'version'", &ignored, [&version](sqlite3_stmt* row) {
    version = std::atoi(Column(row, 0).c_str());
    return true;
  });
  return version;
}

bool ReadChromium(Browser browser, const fs::path& copy, const std::string& what, std::vector<Cookie>* cookies,
                  std::string* error) {
  // From version 24 on a value starts with a hash of its host.
  const bool hashPrefixed = ChromiumVersion(copy) >= 24;
  std::optional<std::string> keyringPassword;  // asked for once, at the first v11 value
  std::string sql = "SELECT host_key, path, is_secure, is_httponly, expires_utc, name, value, encrypted_value FROM cookies";
  // A partitioned cookie (its top_frame_site_key names the site it was set under) is left out.
  if (HasColumn(copy, "cookies", "top_frame_site_key")) sql += " WHERE top_frame_site_key = ''";
  return Query(copy, what, sql.c_str(), error, [&](sqlite3_stmt* row) {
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
        *error = "the cookies of " + what + " cannot be decrypted: " + why + (keyError.empty() ? "" : ": " + keyError);
        return false;
      }
    }
    cookies->push_back(std::move(cookie));
    return true;
  });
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
  return true;
}

bool ReadBrowserCookies(const BrowserSource& source, std::vector<Cookie>* cookies, std::string* error) {
  const std::optional<fs::path> database = source.browser == Browser::Firefox
                                               ? FirefoxDatabase(source.profile, error)
                                               : ChromiumDatabase(source.browser, source.profile, error);
  if (!database) return false;
  DatabaseCopy copy;
  if (!copy.Make(*database, error)) return false;
  const std::string what = database->string();
  return source.browser == Browser::Firefox ? ReadFirefox(copy.Path(), what, cookies, error)
                                            : ReadChromium(source.browser, copy.Path(), what, cookies, error);
}

bool LoadBrowserCookies(const std::string& text, std::string* error, int* added) {
  BrowserSource source;
  std::vector<Cookie> cookies;
  if (!ParseBrowserSource(text, &source, error) || !ReadBrowserCookies(source, &cookies, error)) return false;
  const int taken = AddCookies(cookies);
  if (added) *added = taken;
  return true;
}

}  // namespace moque
