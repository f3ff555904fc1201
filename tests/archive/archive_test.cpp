// The download archive's file: lookups, batches, upgrades and the files it must refuse
// without losing what they hold.
#include "archive/archive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_size_limit.h"
#include "support/read_only_file.h"
#include "support/temp_folder.h"

namespace moque::test {
namespace {

using archive::Archive;
using archive::PictureRecord;

PictureRecord Picture(const std::string& address, const std::string& kind = "yupoo") {
  PictureRecord p;
  p.kind = kind;
  p.owner = "alice";
  p.albumAddress = "1001";
  p.albumName = "album";
  p.address = address;
  p.path = "/pictures/" + address.substr(address.rfind('/') + 1);
  p.size = 20480;
  p.time = 1700000000;
  p.sha256 = std::string(64, 'a');
  return p;
}

std::string Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string out;
  sqlite3_exec(
      db, sql.c_str(),
      [](void* text, int columns, char** values, char**) {
        for (int i = 0; i < columns; ++i) *static_cast<std::string*>(text) += std::string(values[i] ? values[i] : "") + "|";
        return 0;
      },
      &out, nullptr);
  sqlite3_close(db);
  return out;
}

TEST(ArchiveTest, RecordsPicturesByKindAndAddressAndAlbumsByOwnerAndAddress) {
  TempFolder folder;
  const std::string path = folder.File("deep/er/archive.sqlite3");  // the folders are made
  std::string problem;
  std::unique_ptr<Archive> archive = Archive::Open(path, &problem);
  ASSERT_TRUE(archive) << problem;
  EXPECT_TRUE(problem.empty()) << problem;
  EXPECT_EQ(Exec(path, "PRAGMA journal_mode"), "wal|");

  archive::AlbumRecord album;
  album.kind = "yupoo";
  album.owner = "alice";
  album.address = "1001";
  album.name = "\xce\xf7\xba\xfe";  // GBK, stored as UTF-8
  album.saveFolder = "/pictures";
  album.lastTime = 100;
  const int64_t id = archive->RecordAlbum(album);
  ASSERT_GT(id, 0);
  album.lastTime = 200;
  album.prefix = "p-";
  EXPECT_EQ(archive->RecordAlbum(album), id);  // the same album, its first time kept

  PictureRecord a = Picture("http://pic/1.jpg"), b = Picture("http://pic/2.jpg");
  a.albumId = b.albumId = id;
  ASSERT_TRUE(archive->RecordPictures({a, b}));
  EXPECT_EQ(archive->Find("yupoo", a.address), a.path);
  EXPECT_FALSE(archive->Holds("163", a.address));  // another kind's picture of that address is new
  EXPECT_FALSE(archive->Holds("yupoo", "http://pic/3.jpg"));

  // A picture saved again (the file was gone) takes its new path.
  a.path = "/pictures/again.jpg";
  ASSERT_TRUE(archive->RecordPictures({a}));
  EXPECT_EQ(archive->Find("yupoo", a.address), "/pictures/again.jpg");

  const std::vector<archive::AlbumRecord> albums = archive->Albums();
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(albums[0].name, album.name);
  EXPECT_EQ(albums[0].prefix, "p-");
  EXPECT_EQ(albums[0].firstTime, 100);
  EXPECT_EQ(albums[0].lastTime, 200);
  EXPECT_EQ(albums[0].pictures, 2);
  EXPECT_EQ(Exec(path, "SELECT name FROM albums"), "\xe8\xa5\xbf\xe6\xb9\x96|");

  EXPECT_TRUE(archive->Forget(id));
  EXPECT_FALSE(archive->Forget(id));
  EXPECT_TRUE(archive->Albums().empty());
  EXPECT_FALSE(archive->Holds("yupoo", b.address));
}

TEST(ArchiveTest, AnOlderFileIsUpgradedInPlaceKeepingItsRecords) {
  TempFolder folder;
  const std::string path = folder.File("archive.sqlite3");
  // The first version of the file, as an older program left it.
  Exec(path,
       "CREATE TABLE albums(id INTEGER PRIMARY KEY, kind TEXT NOT NULL, owner TEXT NOT NULL, address TEXT NOT NULL,"
       " name TEXT NOT NULL, save_folder TEXT NOT NULL, user_folder TEXT NOT NULL, name_mode INTEGER NOT NULL,"
       " prefix TEXT NOT NULL, suffix TEXT NOT NULL, duplicate_policy INTEGER NOT NULL, first_time INTEGER NOT NULL,"
       " last_time INTEGER NOT NULL, UNIQUE(kind, owner, address));"
       "CREATE TABLE pictures(id INTEGER PRIMARY KEY, album_id INTEGER, kind TEXT NOT NULL, owner TEXT NOT NULL,"
       " album_address TEXT NOT NULL, album_name TEXT NOT NULL, address TEXT NOT NULL, path TEXT NOT NULL,"
       " size INTEGER NOT NULL, time INTEGER NOT NULL, sha256 TEXT NOT NULL, UNIQUE(kind, address));"
       "INSERT INTO pictures VALUES(1, NULL, 'yupoo', 'alice', '1', 'a', 'http://old/1.jpg', '/p/1.jpg', 1, 1, '');"
       "PRAGMA user_version = 1;");
  std::string problem;
  std::unique_ptr<Archive> archive = Archive::Open(path, &problem);
  ASSERT_TRUE(archive) << problem;
  EXPECT_EQ(Exec(path, "PRAGMA user_version"), std::to_string(archive::kSchemaVersion) + "|");
  EXPECT_EQ(archive->Find("yupoo", "http://old/1.jpg"), "/p/1.jpg");
  EXPECT_TRUE(archive->RecordPictures({Picture("http://new/2.jpg")}));
}

// Files that cannot be used are refused with the file and the reason named, and stay as
// they were.
TEST(ArchiveTest, AFileThatIsNoUsableArchiveIsRefusedAndLeftAsItIs) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string content;  // "" = made by SQLite with a newer version
    const char* reason;
  };
  const Case cases[] = {
      {"not a database", std::string(4096, 'x'), "file is not a database"},
      {"newer", "", "newer version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(std::string(c.name) + ".sqlite3");
    if (c.content.empty()) Exec(path, "CREATE TABLE albums(x); CREATE TABLE pictures(x); PRAGMA user_version = 99;");
    else WriteWholeFile(path, c.content);
    const std::string before = ReadWholeFile(path);
    std::string problem;
    EXPECT_FALSE(Archive::Open(path, &problem));
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    EXPECT_EQ(ReadWholeFile(path), before);
  }
}

TEST(ArchiveTest, AReadOnlyFileAnswersLookupsAndRecordsNothing) {
  TempFolder folder;
  const std::string path = folder.File("archive.sqlite3");
  {
    std::unique_ptr<Archive> archive = Archive::Open(path, nullptr);
    ASSERT_TRUE(archive);
    ASSERT_TRUE(archive->RecordPictures({Picture("http://pic/1.jpg")}));
  }
  const ReadOnlyFile readOnly(path);
  if (!readOnly.Set()) GTEST_SKIP() << "root writes to read-only files, and this file system has no immutable files";
  std::string problem;
  std::unique_ptr<Archive> archive = Archive::Open(path, &problem);
  ASSERT_TRUE(archive) << problem;
  EXPECT_FALSE(archive->Writable());
  EXPECT_NE(problem.find("read-only"), std::string::npos) << problem;
  EXPECT_TRUE(archive->Holds("yupoo", "http://pic/1.jpg"));
  EXPECT_FALSE(archive->RecordPictures({Picture("http://pic/2.jpg")}));
  EXPECT_NE(archive->Problem().find(path), std::string::npos);
}

// Opened for reading, the archive makes nothing, changes nothing and answers lookups; another
// program's database is refused unchanged however it is opened.
TEST(ArchiveTest, ReadingMakesNothingAndAnotherProgramsFileIsLeftAlone) {
  TempFolder folder;
  std::string problem;
  const std::string missing = folder.File("new/archive.sqlite3");
  EXPECT_FALSE(Archive::Open(missing, &problem, Archive::Access::Read));
  EXPECT_NE(problem.find("there is no such file"), std::string::npos) << problem;
  EXPECT_FALSE(std::filesystem::exists(folder.File("new")));

  const std::string path = folder.File("archive.sqlite3");
  ASSERT_TRUE(Archive::Open(path, nullptr)->RecordPictures({Picture("http://pic/1.jpg")}));
  std::unique_ptr<Archive> reader = Archive::Open(path, &problem, Archive::Access::Read);
  ASSERT_TRUE(reader) << problem;
  EXPECT_FALSE(reader->Writable());
  EXPECT_TRUE(reader->Holds("yupoo", "http://pic/1.jpg"));
  EXPECT_FALSE(reader->RecordPictures({Picture("http://pic/2.jpg")}));
  reader.reset();

  const std::string other = folder.File("other.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE albums(x); CREATE TABLE notes(y); PRAGMA user_version = 7", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string before = ReadWholeFile(other);
  for (const Archive::Access access : {Archive::Access::Record, Archive::Access::Read}) {
    problem.clear();
    EXPECT_FALSE(Archive::Open(other, &problem, access));
    EXPECT_NE(problem.find("another program's database"), std::string::npos) << problem;
  }
  EXPECT_EQ(ReadWholeFile(other), before);
  EXPECT_FALSE(std::filesystem::exists(other + "-wal"));
}

// An address differing only in its scheme or a default port is the same picture; a picture
// is found by its content in its own folder only.
TEST(ArchiveTest, OtherSpellingsOfAnAddressAndTheContentFindThePicture) {
  TempFolder folder;
  std::unique_ptr<Archive> archive = Archive::Open(folder.File("archive.sqlite3"), nullptr);
  ASSERT_TRUE(archive);
  PictureRecord plain = Picture("http://pic.example/1.jpg");
  plain.path = "/pictures/owner/album/00001.jpg";
  plain.sha256 = "ab12";
  PictureRecord ported = Picture("https://pic.example:8443/2.jpg");
  ported.path = "/pictures/owner/album/00002.jpg";
  ASSERT_TRUE(archive->RecordPictures({plain, ported}));
  const struct {
    const char* address;
    bool found;
  } cases[] = {
      {"http://pic.example/1.jpg", true},        {"https://pic.example/1.jpg", true},
      {"http://pic.example:80/1.jpg", true},     {"https://pic.example:443/1.jpg", true},
      {"HTTPS://pic.example/1.jpg", true},       {"http://pic.example:8080/1.jpg", false},
      {"http://pic.example/1.jpg?x", false},     {"http://pic.example:8443/2.jpg", true},
      {"https://pic.example/2.jpg", false},      {"ftp://pic.example/1.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(archive->Holds("yupoo", c.address), c.found) << c.address;
  EXPECT_EQ(archive->FindContent("ab12", "/pictures/owner/album/"), plain.path);
  EXPECT_EQ(archive->FindContent("ab12", "/pictures/owner/album"), plain.path);
  EXPECT_FALSE(archive->FindContent("ab12", "/pictures/owner/"));
  EXPECT_FALSE(archive->FindContent("ab12", "/pictures/owner/other/"));
  EXPECT_FALSE(archive->FindContent("cd34", "/pictures/owner/album/"));
}

TEST(ArchiveTest, AFullDiskFailsTheBatchWholeAndKeepsWhatWasRecorded) {
  TempFolder folder;
  const std::string path = folder.File("archive.sqlite3");
  std::unique_ptr<Archive> archive = Archive::Open(path, nullptr);
  ASSERT_TRUE(archive);
  ASSERT_TRUE(archive->RecordPictures({Picture("http://pic/kept.jpg")}));
  std::vector<PictureRecord> many;
  for (int i = 0; i < 2000; ++i) many.push_back(Picture("http://pic/" + std::to_string(i) + ".jpg"));
  {
    struct stat wal {};
    ::stat((path + "-wal").c_str(), &wal);
    FileSizeLimit full(static_cast<rlim_t>(wal.st_size) + 8192);
    ASSERT_TRUE(full.Set());
    EXPECT_FALSE(archive->RecordPictures(many));
  }
  EXPECT_NE(archive->Problem().find(path), std::string::npos) << archive->Problem();
  archive.reset();
  archive = Archive::Open(path, nullptr);
  ASSERT_TRUE(archive);
  EXPECT_TRUE(archive->Holds("yupoo", "http://pic/kept.jpg"));
  EXPECT_FALSE(archive->Holds("yupoo", "http://pic/0.jpg"));  // none of the failed batch
}

}  // namespace
}  // namespace moque::test
