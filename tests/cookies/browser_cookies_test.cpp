/*
 * Builds browser profiles in a throwaway home folder, as SQLite databases, session stores and
 * copied fixtures, and checks which cookies come out of them and what is said when none do. A
 * source text such as "firefox:work" goes either through ParseBrowserSource and
 * ReadBrowserCookies, which hand back a list, or through LoadBrowserCookies, which fills the
 * cookie jar shared by the whole process. The jar is then checked by the Cookie headers it yields.
 * Profiles are found through environment variables that the fixture sets before each test, so a
 * test lays out its files first and reads afterwards.
 */
#include "cookies/browser_cookies.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "http/http_client.h"
#include "support/raw_server.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

namespace fs = std::filesystem;

// Seconds since 1970 as Chromium stores them: microseconds since 1601.
int64_t ChromiumTime(int64_t unixSeconds) { return (unixSeconds + 11644473600LL) * 1000000; }

// What Chromium writes: "v10" or "v11", then AES-128-CBC of the value under the key derived
// from the password; from database version 24 on the value is led by the host's SHA-256.
std::string Encrypt(const std::string& version, const std::string& password, const std::string& host,
                    const std::string& value, bool hashPrefixed) {
  unsigned char key[16];
  // The salt is 9 bytes, without its closing zero; 1 is the number of rounds and 16 the key length
  // in bytes. The reader must derive with the same numbers or nothing decrypts.
  PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                         reinterpret_cast<const unsigned char*>("saltysalt"), 9, 1, 16, key);
  std::string plain = value;
  if (hashPrefixed) {
    unsigned char hash[SHA256_DIGEST_LENGTH];
    // The hash covers the host exactly as stored in host_key, leading dot included, so a caller
    // must pass the same text here and to the insert.
    SHA256(reinterpret_cast<const unsigned char*>(host.data()), host.size(), hash);
    // The digest is raw and may hold zero bytes, so the string is built from its length, not as C
    // text.
    plain = std::string(reinterpret_cast<char*>(hash), sizeof hash) + value;
  }
  unsigned char iv[16];
  // The IV is sixteen spaces for every value, so it is not stored in the output, and equal input
  // gives equal bytes on each run.
  std::fill(std::begin(iv), std::end(iv), ' ');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // CBC padding adds 1 to 16 bytes, so 32 spare bytes are enough: a 12-byte value becomes 16
  // bytes, and with the 32-byte hash in front 44 become 48.
  std::string out(plain.size() + 32, '\0');
  int n = 0, last = 0;
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
  EVP_EncryptUpdate(ctx, to, &n, reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  // Update writes whole blocks only; Final puts the padded last one right behind them. For 44
  // bytes, n is 32 and last is 16, and the resize below cuts the spare room off.
  EVP_EncryptFinal_ex(ctx, to + n, &last);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + last));
  // The version tag stays outside the encryption, since the reader needs it to choose the key.
  return version + out;
}

// A database made the way the browsers lay theirs out (only the columns read, and a few more).
class TestDatabase {
 public:
  // SQLite creates a missing database file but not the folders above it, so those are made first.
  explicit TestDatabase(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // EXPECT, not ASSERT: gtest's ASSERT returns from the function, which a constructor does not
    // allow.
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  // Closing matters to the tests: an inner block ends to finish a database before it is read,
  // while an object still alive plays a running browser. SQLite refuses to close with a statement
  // open, so Insert finalizes its own.
  ~TestDatabase() { sqlite3_close(db_); }
  // A failed ASSERT leaves only this helper; the calling test runs on, with the SQL in the failure
  // message.
  void Run(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // Binds the texts and blobs in order to the statement's "?"s.
  void Insert(const std::string& sql, const std::vector<std::string>& blobs) {
    // Every value is bound as a blob, and column affinity leaves blobs unconverted, so an
    // expires_utc passed as text sits in its INTEGER column as digits. An empty string has a
    // non-null data() and becomes a zero-length blob, not NULL, which the NOT NULL columns accept.
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    // SQLite counts its parameters from 1, the vector from 0. SQLITE_TRANSIENT makes SQLite take
    // its own copy of the bytes.
    for (size_t i = 0; i < blobs.size(); ++i)
      sqlite3_bind_blob(statement, static_cast<int>(i + 1), blobs[i].data(), static_cast<int>(blobs[i].size()),
                        SQLITE_TRANSIENT);
    // EXPECT lets the finalize below run even when the step fails; an ASSERT would leave the
    // statement open.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }

 private:
  sqlite3* db_ = nullptr;
};

// The tag names one cookie, which tells a test whose database was read; the cookie "only" is the
// same in each. The tag is pasted into the SQL, so it must hold no quote.
void MakeFirefoxDatabase(TestDatabase& db, const std::string& tag) {
  db.Run("CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT, "
         "value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, "
         "isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER DEFAULT 0)");
  // The two rows differ on purpose: a leading dot against a bare host, "/" against a deeper path,
  // and an expiry in seconds against the same moment in milliseconds, 1000 times as large.
  db.Run("INSERT INTO moz_cookies (name, value, host, path, expiry, isSecure, isHttpOnly) VALUES "
         "('" + tag + "', 'ff-" + tag + "', '.example.emu', '/', 4102444800, 0, 1), "
         "('only', 'here', 'pics.example.emu', '/albums', 4102444800000, 1, 0)");
}

// Sorting frees the comparisons from the order in which rows are read, so expected lists must be
// written in alphabetical order. Duplicates are kept and would show.
std::vector<std::string> Names(const std::vector<Cookie>& cookies) {
  std::vector<std::string> names;
  for (const Cookie& cookie : cookies) names.push_back(cookie.name);
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test its own home, configuration and temporary folder and an empty cookie jar, so
// neither the real user's profiles nor an earlier test's cookies can show up.
class BrowserCookiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCookies();
    setenv("HOME", home_.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_.Path() / "config").c_str(), 1);
    // The folder must exist before TMPDIR points to it. Having it inside the test's home lets
    // tests list it and find any database copy left behind.
    fs::create_directories(home_.Path() / "tmp");
    setenv("TMPDIR", (home_.Path() / "tmp").c_str(), 1);
  }
  void TearDown() override {
    ClearCookies();
    SetConnectTo("");
    unsetenv("TMPDIR");  // the folder goes with the test
  }
  fs::path Home() const { return home_.Path(); }

  // gtest builds a new fixture object for each test, so every test starts with a fresh folder.
  test::TempFolder home_;
};

TEST_F(BrowserCookiesTest, FirefoxProfilesByNameByFolderOrTheOneUsedLast) {
  const fs::path root = Home() / ".mozilla/firefox";
  // The profile in use: its browser holds the database open, the newest rows still in the
  // write-ahead log.
  TestDatabase inUse(root / "a1b2.default-release/cookies.sqlite");
  inUse.Run("PRAGMA journal_mode=WAL");
  inUse.Run("PRAGMA wal_autocheckpoint=0");
  MakeFirefoxDatabase(inUse, "main");
  ASSERT_TRUE(fs::exists(root / "a1b2.default-release/cookies.sqlite-wal"));
  {
    TestDatabase work(root / "x9y8.work/cookies.sqlite");
    MakeFirefoxDatabase(work, "work");
  }
  // Set after the block has closed the database, as a later write would renew the time. A day's
  // difference makes the other profile clearly the newer one.
  fs::last_write_time(root / "x9y8.work/cookies.sqlite", fs::file_time_type::clock::now() - std::chrono::hours(24));
  // The name "Work profile" differs from its folder x9y8.work, so the case with that name can only
  // be resolved through this file.
  test::WriteWholeFile((root / "profiles.ini").string(),
                       "[Profile1]\nName=Work profile\nIsRelative=1\nPath=x9y8.work\n\n"
                       "[Profile0]\nName=default-release\nIsRelative=1\nPath=a1b2.default-release\nDefault=1\n");
  // Taken before any read: a reader that folded the log into the database would change these bytes
  // and fail the comparison after the loop.
  const std::string inUseBytes = test::ReadWholeFile((root / "a1b2.default-release/cookies.sqlite").string());

  // "only" is in both databases, so it is "main" or "work" in the list that shows which profile
  // answered.
  struct Case {
    std::string source;
    std::vector<std::string> names;
  } cases[] = {
      {"firefox", {"main", "only"}},  // the one used last
      {"Firefox:Work profile", {"only", "work"}},
      {"firefox:work", {"only", "work"}},
      {"firefox:default-release", {"main", "only"}},
      {"firefox:" + (root / "x9y8.work").string(), {"only", "work"}},
      {"firefox:" + (root / "x9y8.work/cookies.sqlite").string(), {"only", "work"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    BrowserSource source;
    std::string error;
    ASSERT_TRUE(ParseBrowserSource(c.source, &source, &error)) << error;
    std::vector<Cookie> cookies;
    ASSERT_TRUE(ReadBrowserCookies(source, &cookies, &error)) << error;
    EXPECT_EQ(Names(cookies), c.names);
  }
  // The browser's own files are only read.
  EXPECT_EQ(test::ReadWholeFile((root / "a1b2.default-release/cookies.sqlite").string()), inUseBytes);

  std::vector<Cookie> cookies;
  std::string error;
  // The source is put together by hand here, so this read does not depend on ParseBrowserSource.
  ASSERT_TRUE(ReadBrowserCookies({BrowserSource::Browser::Firefox, "work"}, &cookies, &error));
  // By name "only" comes before "work", which fixes the indexes used below.
  std::sort(cookies.begin(), cookies.end(), [](const Cookie& a, const Cookie& b) { return a.name < b.name; });
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[0].domain, "pics.example.emu");
  EXPECT_FALSE(cookies[0].includeSubdomains);
  EXPECT_EQ(cookies[0].path, "/albums");
  EXPECT_TRUE(cookies[0].secure);
  EXPECT_EQ(cookies[0].expires, 4102444800);  // stored in milliseconds by newer profiles
  // The leading dot of the stored host is not kept in the domain; it comes back as
  // includeSubdomains.
  EXPECT_EQ(cookies[1].domain, "example.emu");
  EXPECT_TRUE(cookies[1].includeSubdomains);
  EXPECT_TRUE(cookies[1].httpOnly);
  EXPECT_EQ(cookies[1].value, "ff-work");
}

TEST_F(BrowserCookiesTest, ChromiumValuesAreDecryptedAndGoOnlyWhereTheyBelong) {
  test::RawServer server;
  // Sends the client's connections to the local server, so the made-up hosts need no name lookup
  // and each request's headers can be inspected.
  SetConnectTo("127.0.0.1:" + std::to_string(server.Port()));
  struct Case {
    std::string source;
    fs::path database;
    // 21 is below the version at which values gain the host hash and 24 is the first with it. The
    // paths differ as well: Cookies directly in the profile folder, and under Network.
    int version;
  } cases[] = {
      {"chromium", Home() / "config/chromium/Default/Cookies", 21},
      {"chrome:Profile 1", Home() / "config/google-chrome/Profile 1/Network/Cookies", 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const bool hashed = c.version >= 24;
    {
      // The block closes the database before LoadBrowserCookies reads it.
      TestDatabase db(c.database);
      db.Run("CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)");
      db.Run("INSERT INTO meta VALUES ('version', '" + std::to_string(c.version) + "')");
      db.Run("CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, name TEXT NOT NULL, "
             "value TEXT NOT NULL, encrypted_value BLOB NOT NULL, path TEXT NOT NULL, expires_utc INTEGER NOT NULL, "
             "is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL, has_expires INTEGER NOT NULL DEFAULT 1)");
      const std::string insert =
          "INSERT INTO cookies (creation_utc, host_key, name, value, encrypted_value, path, expires_utc, is_secure, "
          "is_httponly) VALUES (0, ?, ?, ?, ?, ?, ?, 0, 0)";
      db.Insert(insert, {".example.emu", "session", "",
                         Encrypt("v10", "peanuts", ".example.emu", "s3cr3t value", hashed), "/",
                         std::to_string(ChromiumTime(4102444800))});
      // A plain value with no encrypted one, and an expiry of 0, which marks a session cookie: it
      // must still be sent, not be taken for long expired.
      db.Insert(insert, {"pics.example.emu", "plain", "p", "", "/albums", "0"});
      // ChromiumTime(1000) is (1000 + 11644473600) * 1000000 = 11644474600000000, a moment far in
      // the past.
      db.Insert(insert, {"other.emu", "gone", "x", "", "/", std::to_string(ChromiumTime(1000))});
    }
    ClearCookies();
    std::string error;
    int added = 0;
    ASSERT_TRUE(LoadBrowserCookies(c.source, &error, &added)) << error;
    // The count takes in the expired row too; that it is dead shows only in the header sent to its
    // host.
    EXPECT_EQ(added, 3);

    struct Sent {
      std::string address;
      std::string cookie;
    } sent[] = {
        {"http://www.example.emu/", "session=s3cr3t value"},
        {"http://pics.example.emu/albums/1.jpg", "plain=p; session=s3cr3t value"},
        {"http://pics.example.emu/other", "session=s3cr3t value"},
        {"http://other.emu/", ""},  // expired
        {"http://example.org/", ""},
    };
    for (const Sent& s : sent) {
      HttpRequestOptions page;
      page.openWeb = true;
      // The response is ignored: the request has reached the server once this returns, so the last
      // one recorded is this one.
      HttpRequest(s.address, page);
      EXPECT_EQ(server.Requests().back().Header("Cookie"), s.cookie) << s.address;
    }
  }
}

// The copy of a database is the owner's alone, and one left by a run that died mid-read goes
// at the next start; the copies of runs still going stay.
TEST_F(BrowserCookiesTest, CopiesOfDeadRunsAreRemovedAtTheNextStart) {
  // A child that has ended and been waited for gives a process number that belonged to a real run
  // but is no longer running. Without the wait it would linger as a zombie and still count as
  // existing.
  const pid_t child = ::fork();
  // _exit skips the exit handlers and buffer flushes the child inherited from the test program.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const fs::path temp = Home() / "tmp";
  const fs::path dead = temp / ("moque-cookies-" + std::to_string(child) + "-abcdef");
  // The parent process is surely running while the test does, and it is not this process, so its
  // folder stands for another live run.
  const fs::path alive = temp / ("moque-cookies-" + std::to_string(::getppid()) + "-ghijkl");
  for (const fs::path& folder : {dead, alive}) {
    fs::create_directories(folder);
    test::WriteWholeFile((folder / "cookies.db").string(), "secret");
  }
  TestDatabase database(Home() / ".mozilla/firefox/p.default/cookies.sqlite");
  MakeFirefoxDatabase(database, "main");
  std::vector<Cookie> cookies;
  std::string error;
  // This read stands for the next start: it has to clear the dead run's folder as well as make and
  // remove its own copy.
  ASSERT_TRUE(ReadBrowserCookies({BrowserSource::Browser::Firefox, (Home() / ".mozilla/firefox/p.default").string()},
                                 &cookies, &error))
      << error;
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive));
  // Removed by hand, so that the check below speaks only of this run's copy.
  fs::remove_all(alive);
  EXPECT_TRUE(fs::is_empty(temp));  // this run's copy went with it
}

TEST_F(BrowserCookiesTest, PartitionedThirdPartyCookiesAreLeftOut) {
  // The same cookie name set by the site itself and, inside another site's page, as a
  // partitioned third-party cookie: only the site's own is the site's.
  {
    TestDatabase db(Home() / ".mozilla/firefox/p1.default/cookies.sqlite");
    MakeFirefoxDatabase(db, "main");
    // Only the row with empty originAttributes may give "pers". The container row is named "box",
    // so the check on "pers" says nothing about it.
    db.Run("INSERT INTO moz_cookies (originAttributes, name, value, host, path, expiry, isSecure, isHttpOnly) VALUES "
           "('', 'pers', 'first', 'shop.emu', '/', 4102444800, 0, 0), "
           "('^partitionKey=%28http%2Cother.emu%29', 'pers', '3p', 'shop.emu', '/', 4102444800, 0, 0), "
           "('^firstPartyDomain=other.emu', 'pers', 'fpi', 'shop.emu', '/', 4102444800, 0, 0), "
           "('^userContextId=2', 'box', 'work', 'shop.emu', '/', 4102444800, 0, 0)");
  }
  {
    TestDatabase db(Home() / "config/chromium/Default/Cookies");
    db.Run("CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)");
    db.Run("INSERT INTO meta VALUES ('version', '21')");
    db.Run("CREATE TABLE cookies(host_key TEXT, top_frame_site_key TEXT NOT NULL DEFAULT '', name TEXT, value TEXT, "
           "encrypted_value BLOB, path TEXT, expires_utc INTEGER, is_secure INTEGER, is_httponly INTEGER)");
    // Here top_frame_site_key does the same work: empty for the site's own cookie, the embedding
    // site for a partitioned one.
    db.Run("INSERT INTO cookies VALUES ('shop.emu', '', 'pers', 'first', '', '/', 0, 0, 0), "
           "('shop.emu', 'http://other.emu', 'pers', '3p', '', '/', 0, 0, 0)");
  }
  for (const char* browser : {"firefox:default", "chromium"}) {
    SCOPED_TRACE(browser);
    BrowserSource source;
    std::string error;
    ASSERT_TRUE(ParseBrowserSource(browser, &source, &error));
    std::vector<Cookie> cookies;
    ASSERT_TRUE(ReadBrowserCookies(source, &cookies, &error)) << error;
    // The rows share one name, so values are gathered instead: "first" alone proves that the right
    // row came through and the others did not.
    std::vector<std::string> pers;
    for (const Cookie& cookie : cookies)
      if (cookie.name == "pers") pers.push_back(cookie.value);
    EXPECT_EQ(pers, std::vector<std::string>{"first"});
  }
}

// A session store as Firefox writes it: "mozLz40\0", the plain length, one LZ4 block.
void WriteSessionStore(const fs::path& profile, const std::string& json) {
  fs::create_directories(profile / "sessionstore-backups");
  // LZ4_compressBound gives the worst-case size, so the compression cannot run out of room; the
  // unused tail is cut off when the file is put together.
  std::string packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(json.size()))), '\0');
  const int size = LZ4_compress_default(json.data(), packed.data(), static_cast<int>(json.size()),
                                        static_cast<int>(packed.size()));
  // The explicit 8 keeps the zero at the end of the mark, which a plain C string would lose.
  std::string file("mozLz40\0", 8);
  // Low byte first: a length of 300, 0x12C, is written as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) file += static_cast<char>((json.size() >> shift) & 0xFF);
  test::WriteWholeFile((profile / "sessionstore-backups/recovery.jsonlz4").string(), file + packed.substr(0, size));
}

TEST_F(BrowserCookiesTest, ProfilesWhereTheBrowsersKeepThemToday) {
  // Firefox of a new account: under the configuration folder, the session's login cookie
  // only in the session store.
  const fs::path firefox = Home() / "config/mozilla/firefox/k3j4.default-esr";
  {
    TestDatabase db(firefox / "cookies.sqlite");
    MakeFirefoxDatabase(db, "main");
  }
  // The last piece uses the delimiter j because its text holds a bracket followed by a quote,
  // which would end a plain raw string. "login" has an empty partitionKey and is expected back;
  // "pers" is partitioned and is not.
  WriteSessionStore(firefox, R"({"version":["sessionrestore",1],"windows":[],"cookies":[)"
                             R"({"host":"shop.emu","value":"s3ss","path":"/","name":"login","httponly":true,)"
                             R"("originAttributes":{"partitionKey":"","userContextId":0}},)"
                             R"({"host":"shop.emu","value":"3p","path":"/","name":"pers",)"
                             R"j("originAttributes":{"partitionKey":"(http,other.emu)"}}]})j");
  // Chromium started with --user-data-dir: its Local State names the profile used last.
  const fs::path userData = Home() / "chromium-data";
  {
    TestDatabase db(userData / "Profile 2/Cookies");
    // There is no meta table and so no version; "sealed" is encrypted without the host hash and
    // must still be read.
    db.Run("CREATE TABLE cookies(host_key TEXT, name TEXT, value TEXT, encrypted_value BLOB, path TEXT, "
           "expires_utc INTEGER, is_secure INTEGER, is_httponly INTEGER)");
    db.Insert("INSERT INTO cookies VALUES (?, ?, ?, ?, '/', 0, 0, 0)", {"shop.emu", "plain", "p", ""});
    db.Insert("INSERT INTO cookies VALUES (?, ?, '', ?, '/', 0, 0, 0)",
              {"shop.emu", "sealed", Encrypt("v10", "peanuts", "shop.emu", "v", false)});
    // Seven bytes after the tag are no whole number of 16-byte blocks, so this cannot be
    // decrypted. The cookie is to be left out and counted in the note while the others load.
    db.Insert("INSERT INTO cookies VALUES (?, ?, '', ?, '/', 0, 0, 0)", {"shop.emu", "broken", "v10garbage"});
  }
  // No Default folder exists here, so the read depends on this entry to find Profile 2.
  test::WriteWholeFile((userData / "Local State").string(), R"({"profile":{"last_used":"Profile 2"}})");
  // The two Chromium cases look for different parts of the same note, and the "~" forms must lead
  // to the same profiles as the others.
  struct Case {
    std::string source;
    std::vector<std::string> names;
    std::string note;  // a part of it; "" for none
  } cases[] = {
      {"firefox", {"login", "main", "only"}, ""},
      {"firefox:~/config/mozilla/firefox/k3j4.default-esr", {"login", "main", "only"}, ""},
      {"chromium:" + userData.string(), {"plain", "sealed"}, "1 cookie of "},
      {"chromium:~/chromium-data", {"plain", "sealed"}, "could not be decrypted and was left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    BrowserSource source;
    std::string error, note;
    ASSERT_TRUE(ParseBrowserSource(c.source, &source, &error)) << error;
    std::vector<Cookie> cookies;
    ASSERT_TRUE(ReadBrowserCookies(source, &cookies, &error, &note)) << error;
    EXPECT_EQ(Names(cookies), c.names);
    if (c.note.empty()) EXPECT_EQ(note, "");
    else EXPECT_NE(note.find(c.note), std::string::npos) << note;
    for (const Cookie& cookie : cookies)
      if (cookie.name == "login") {
        EXPECT_EQ(cookie.value, "s3ss");
        // An expiry of 0 marks a cookie that lasts only for the session.
        EXPECT_EQ(cookie.expires, 0);
        EXPECT_TRUE(cookie.httpOnly);
      }
  }
  // A store that is no mozLz4 is said, and the database's cookies still load.
  test::WriteWholeFile((firefox / "sessionstore-backups/recovery.jsonlz4").string(), "mozLz40\0\xff\xff\xff\x00junk");
  std::string error, note;
  int added = 0;
  ASSERT_TRUE(LoadBrowserCookies("firefox", &error, &added, &note)) << error;
  // "main" and "only" from the database; "login" went with the unreadable store. The trouble is
  // told in the note, and the load still succeeds.
  EXPECT_EQ(added, 2);
  EXPECT_NE(note.find("recovery.jsonlz4 cannot be read"), std::string::npos) << note;
}

// tests/fixtures/browsers/firefox-153 was made by Firefox 153 ESR itself (Debian's
// firefox-esr, headless, with a new profile): it opened a page of a loopback site that set
// "pers=first" (for a day) and the session cookie "login=s3ss" (HttpOnly), and was killed
// while running, as a running browser leaves its files: cookies.sqlite (its write-ahead log
// folded in, pages made small with VACUUM) and the session store recovery.jsonlz4 as written.
TEST_F(BrowserCookiesTest, AProfileMadeByFirefoxGivesItsStoredAndItsSessionCookies) {
  const fs::path profile = Home() / "config/mozilla/firefox/ab12.default-esr";
  // The copy makes the profile folder itself but not the folders above it.
  fs::create_directories(profile.parent_path());
  fs::copy(fs::path(MOQUE_FIXTURE_DIR) / "browsers/firefox-153", profile, fs::copy_options::recursive);
  test::WriteWholeFile((profile.parent_path() / "profiles.ini").string(),
                       "[Profile0]\nName=default-esr\nIsRelative=1\nPath=ab12.default-esr\nDefault=1\n");
  for (const char* source : {"firefox", "firefox:default-esr"}) {
    SCOPED_TRACE(source);
    // The jar is emptied in each round, so that the second source cannot pass on the cookies of
    // the first.
    ClearCookies();
    std::string error, note;
    int added = 0;
    ASSERT_TRUE(LoadBrowserCookies(source, &error, &added, &note)) << error;
    EXPECT_EQ(note, "");
    EXPECT_EQ(added, 2);
    const std::string header = CookieHeaderFor("http://127.0.0.1:8080/any");
    // Either order is accepted; what counts is that the stored and the session cookie are both
    // there and nothing else is.
    EXPECT_TRUE(header == "pers=first; login=s3ss" || header == "login=s3ss; pers=first") << header;
  }
}

// tests/fixtures/browsers/chromium-156 was made by Chromium 156 itself (Debian's chromium,
// headless=new, --user-data-dir, --password-store=basic so its values are "v10"), after the
// same loopback page and its cookie flush: the user-data folder's Local State and the
// profile's Cookies (pages made small with VACUUM).
TEST_F(BrowserCookiesTest, AUserDataFolderMadeByChromiumGivesItsCookies) {
  const fs::path userData = Home() / "chromium-data";
  // The home folder already exists, so the copy needs no folder made first.
  fs::copy(fs::path(MOQUE_FIXTURE_DIR) / "browsers/chromium-156", userData, fs::copy_options::recursive);
  // The full path and the "~" form must reach the same folder.
  for (const std::string& source : {"chromium:" + userData.string(), std::string("chromium:~/chromium-data")}) {
    SCOPED_TRACE(source);
    ClearCookies();
    std::string error, note;
    int added = 0;
    ASSERT_TRUE(LoadBrowserCookies(source, &error, &added, &note)) << error;
    EXPECT_EQ(note, "");
    EXPECT_EQ(added, 2);
    const std::string header = CookieHeaderFor("http://127.0.0.1:8080/any");
    EXPECT_TRUE(header == "pers=first; login=s3ss" || header == "login=s3ss; pers=first") << header;
  }
}

TEST_F(BrowserCookiesTest, WhatIsMissingIsNamed) {
  // No Secret Service answers here: the keyring's key cannot be had.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (Home() / "no-bus").string()).c_str(), 1);
  // The bus address set above names a socket that does not exist in the test's home, so a keyring
  // on the machine running the tests cannot answer.
  unsetenv("DISPLAY");
  {
    TestDatabase db(Home() / "config/chromium/Default/Cookies");
    db.Run("CREATE TABLE cookies(host_key TEXT, name TEXT, value TEXT, encrypted_value BLOB, path TEXT, "
           "expires_utc INTEGER, is_secure INTEGER, is_httponly INTEGER)");
    // A key that cannot be had fails the whole load, unlike a single broken value, which is left
    // out with a note.
    db.Insert("INSERT INTO cookies VALUES (?, ?, '', ?, '/', 0, 0, 0)",
              {"example.emu", "k", Encrypt("v11", "from-the-keyring", "example.emu", "v", false)});
  }
  test::WriteWholeFile((Home() / "not-a-database").string(), "just text, no SQLite here");
  {
    TestDatabase db(Home() / "odd-version/Cookies");
    db.Run("CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)");
    // The version must be refused as a whole, not read as 24 up to the first letter.
    db.Run("INSERT INTO meta VALUES ('version', '24a')");
    db.Run("CREATE TABLE cookies(host_key TEXT, name TEXT, value TEXT, encrypted_value BLOB, path TEXT, "
           "expires_utc INTEGER, is_secure INTEGER, is_httponly INTEGER)");
  }
  struct Case {
    std::string source;
    // Each part is searched for in the error by itself, so the wording between the parts may
    // change freely.
    std::vector<std::string> said;
  } cases[] = {
      {"chromium", {"Default/Cookies", "keyring (Secret Service)"}},
      {"chromium:Other", {"no chromium cookie database", "chromium/Other", "Other/Network/Cookies"}},
      {"chromium:" + (Home() / "odd-version").string(), {"meta table", "not a number (\"24a\")"}},
      {"chrome", {"no chrome cookie database", "google-chrome/Default"}},
      {"firefox", {"no Firefox profile", ".mozilla/firefox", "config/mozilla/firefox"}},
      {"firefox:nobody", {"no Firefox profile named \"nobody\""}},
      {"firefox:" + (Home() / "not-a-database").string(), {"not-a-database", "is not a cookie database"}},
      {"opera", {"unknown browser \"opera\"", "firefox, chromium or chrome"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string error;
    EXPECT_FALSE(LoadBrowserCookies(c.source, &error));
    for (const std::string& part : c.said) EXPECT_NE(error.find(part), std::string::npos) << error;
  }
  // None of the failed loads may leave cookies in the jar, not even some of them.
  EXPECT_TRUE(StoredCookies().empty());
  // No temporary copy is left behind.
  for (const fs::directory_entry& entry : fs::directory_iterator(Home() / "tmp"))
    ADD_FAILURE() << entry.path() << " is left";
}

// Calls the decryption directly with a given password, so no profile and no keyring is needed.
TEST_F(BrowserCookiesTest, KeyringValuesDecryptWithTheKeyringsPasswordOnly) {
  const std::string encrypted = Encrypt("v11", "from-the-keyring", "example.emu", "value", true);
  std::string plain, error;
  EXPECT_TRUE(DecryptChromiumValue(encrypted, "from-the-keyring", true, &plain, &error)) << error;
  // The 37 bytes encrypted are the 32-byte hash and the value; only the value may come back.
  EXPECT_EQ(plain, "value");
  EXPECT_FALSE(DecryptChromiumValue(encrypted, "", true, &plain, &error));
  EXPECT_NE(error.find("keyring"), std::string::npos);
  // A wrong password gives a wrong key. Salt and IV are fixed, so the bytes are the same on every
  // run and the outcome cannot vary by chance.
  EXPECT_FALSE(DecryptChromiumValue(encrypted, "peanuts", true, &plain, &error));
  // An unknown version tag has to be refused, and the error must name the tag.
  EXPECT_FALSE(DecryptChromiumValue("v12abcdefabcdefabcdef", "", false, &plain, &error));
  EXPECT_NE(error.find("v12"), std::string::npos);
}

}  // namespace
}  // namespace moque
