/*
 * Tests reading and writing single settings in an INI file, mostly by comparing the whole file
 * byte for byte afterwards. A read falls back to the given default when the file or the key is
 * missing. A write changes one entry, keeps the other lines and puts a new file in place of the
 * old one. The later tests cover two threads writing at once and paths that cannot be used, where
 * a write must return false and leave what is there alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "state/profile_file.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

// The folder must be declared before the path, because members are initialised in order and the
// path is built from it.
class ProfileFileTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  std::string path = folder.File("config.ini");
};

TEST_F(ProfileFileTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
  EXPECT_EQ(ReadProfileString(path, "pelk", "com", "dflt"), "dflt");
  ASSERT_TRUE(WriteProfileString(path, "pelk", "com", "/pics"));
  // A file made from nothing gets CRLF line ends. The next test shows that a file with bare LF
  // keeps LF.
  EXPECT_EQ(ReadWholeFile(path), "[pelk]\r\ncom=/pics\r\n");
  EXPECT_EQ(ReadProfileString(path, "pelk", "com"), "/pics");
}

TEST_F(ProfileFileTest, NamesIgnoreAsciiCaseAndEveryOtherLineIsKept) {
  const std::string original =
      "; hand-written\n"
      "[Other]\n"
      "com = elsewhere\n"
      "\n"
      "[PELK]\n"
      "  QZ = pre \n"
      "junk line\n"
      "hz=\n"
      "\n"
      "[tail]\n"
      "x=1";
  WriteWholeFile(path, original);
  EXPECT_EQ(ReadProfileString(path, "pelk", "qz"), "pre");  // blanks around the value go
  EXPECT_EQ(ReadProfileString(path, "Pelk", "HZ", "dflt"), "");  // present but empty
  EXPECT_EQ(ReadProfileString(path, "other", "COM"), "elsewhere");
  // The com under [Other] must not answer for [PELK], which has none.
  EXPECT_EQ(ReadProfileString(path, "pelk", "com", "none"), "none");

  // An existing key is replaced in its place and takes the spelling of the call, so "  QZ = pre "
  // becomes "Qz=new". A new key goes after the last line of its section that is not blank, which
  // puts com=/d above the empty line. The unfinished last line "x=1" gets its line end before y=2
  // follows.
  ASSERT_TRUE(WriteProfileString(path, "pelk", "Qz", "new"));
  ASSERT_TRUE(WriteProfileString(path, "pelk", "com", "/d"));
  ASSERT_TRUE(WriteProfileString(path, "tail", "y", "2"));
  ASSERT_TRUE(WriteProfileString(path, "fresh", "k", "v"));
  EXPECT_EQ(ReadWholeFile(path),
            "; hand-written\n"
            "[Other]\n"
            "com = elsewhere\n"
            "\n"
            "[PELK]\n"
            "Qz=new\n"
            "junk line\n"
            "hz=\n"
            "com=/d\n"
            "\n"
            "[tail]\n"
            "x=1\n"
            "y=2\n"
            "[fresh]\n"
            "k=v\n");
}

TEST_F(ProfileFileTest, ValuesAreCutTo10239BytesAndKeptAsGbkBytes) {
  std::string longValue(10300, 'a');
  // Index 10238 is the last byte that a read returns, so Z must survive and Y, one further, must
  // be cut.
  longValue[10238] = 'Z';
  longValue[10239] = 'Y';
  ASSERT_TRUE(WriteProfileString(path, "pelk", "user", longValue));
  std::string read = ReadProfileString(path, "pelk", "user");
  EXPECT_EQ(read.size(), 10239u);
  EXPECT_EQ(read.back(), 'Z');
  EXPECT_NE(ReadWholeFile(path).find(longValue), std::string::npos);  // stored whole

  ASSERT_TRUE(WriteProfileString(path, "pelk", "com", "D:\\图片\\墨鹊"));
  EXPECT_EQ(ReadProfileString(path, "pelk", "com"), "D:\\\xCD\xBC\xC6\xAC\\\xC4\xAB\xC8\xB5");
  EXPECT_NE(ReadWholeFile(path).find("com=D:\\\xCD\xBC\xC6\xAC\\\xC4\xAB\xC8\xB5\r\n"), std::string::npos);
}

TEST_F(ProfileFileTest, ALineBreakInAValueCannotSplitTheEntry) {
  ASSERT_TRUE(WriteProfileString(path, "pelk", "qz", "a\r\n[evil]\nb"));
  // Both line break characters are dropped and the rest is joined. Had they been stored, "[evil]"
  // would start a section of its own.
  EXPECT_EQ(ReadProfileString(path, "pelk", "qz"), "a[evil]b");
  EXPECT_EQ(ReadProfileString(path, "evil", "b", "none"), "none");
}

TEST_F(ProfileFileTest, WritesReplaceTheFileAndLeaveNothingBeside) {
  WriteWholeFile(path, "[pelk]\r\ncom=old\r\n");
  chmod(path.c_str(), 0640);
  // A second name for the old file: a rename leaves it untouched, a rewrite in place would not.
  std::string before = folder.File("before.ini");
  ASSERT_EQ(link(path.c_str(), before.c_str()), 0);

  ASSERT_TRUE(WriteProfileString(path, "pelk", "com", "new"));

  EXPECT_EQ(ReadWholeFile(before), "[pelk]\r\ncom=old\r\n");
  EXPECT_EQ(ReadWholeFile(path), "[pelk]\r\ncom=new\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The replacement is a new file, so the old permission bits have to be carried over to it.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) files += entry.is_regular_file();
  // The two are config.ini and before.ini; a temporary file left behind would make three.
  EXPECT_EQ(files, 2);
}

// Each write reads the file, changes one entry and replaces the whole. If two writes overlapped,
// the later one would drop the other's key, so all 80 keys must be found at the end.
TEST_F(ProfileFileTest, WritesFromTwoThreadsLoseNothing) {
  auto writer = [&](const std::string& prefix) {
    for (int i = 0; i < 40; ++i) WriteProfileString(path, "pelk", prefix + std::to_string(i), "v");
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(ReadProfileString(path, "pelk", "a" + std::to_string(i)), "v");
    EXPECT_EQ(ReadProfileString(path, "pelk", "b" + std::to_string(i)), "v");
  }
}

TEST_F(ProfileFileTest, GarbageFilesGiveDefaultsAndNeverCrash) {
  std::string garbage;
  // The bytes come from a formula, so a failure repeats with the same content.
  for (int i = 0; i < 70000; ++i) garbage.push_back(static_cast<char>((i * 7919 + i / 13) & 0xFF));
  WriteWholeFile(path, garbage);
  EXPECT_EQ(ReadProfileString(path, "pelk", "rwshu", "5"), "5");
  ASSERT_TRUE(WriteProfileString(path, "pelk", "rwshu", "3"));
  EXPECT_EQ(ReadProfileString(path, "pelk", "rwshu", "5"), "3");
  EXPECT_EQ(ReadWholeFile(path).substr(0, garbage.size()), garbage);  // nothing of it is thrown away

  // 50 MB: not a settings file; read as missing and left alone.
  std::string huge = folder.File("huge.ini");
  WriteWholeFile(huge, "[pelk]\r\nrwshu=9\r\n");
  // Growing the file keeps its valid first lines. Getting the default 5 and not the stored 9
  // therefore shows that the size alone rules it out.
  ASSERT_EQ(truncate(huge.c_str(), 50 << 20), 0);
  EXPECT_EQ(ReadProfileString(huge, "pelk", "rwshu", "5"), "5");
  EXPECT_FALSE(WriteProfileString(huge, "pelk", "rwshu", "3"));
  EXPECT_EQ(std::filesystem::file_size(huge), 50u << 20);

  std::string dir = folder.File("dir.ini");
  std::filesystem::create_directory(dir);
  EXPECT_EQ(ReadProfileString(dir, "pelk", "com", "d"), "d");
  EXPECT_FALSE(WriteProfileString(dir, "pelk", "com", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir));

  EXPECT_EQ(ReadProfileString(folder.File("no/such/folder/c.ini"), "pelk", "com", "d"), "d");
  EXPECT_FALSE(WriteProfileString(folder.File("no/such/folder/c.ini"), "pelk", "com", "x"));
}

TEST_F(ProfileFileTest, UnreadableFileGivesDefaultsAndIsNotReplaced) {
  // Root can read a file whatever its mode, so the check below needs a process without those
  // rights.
  if (test::RanAsUnprivilegedHelper()) return;
  WriteWholeFile(path, "[pelk]\r\ncom=kept\r\n");
  chmod(path.c_str(), 0);
  EXPECT_EQ(ReadProfileString(path, "pelk", "com", "d"), "d");
  EXPECT_FALSE(WriteProfileString(path, "pelk", "com", "x"));
  // Reading is allowed again so that the content can be compared.
  chmod(path.c_str(), 0600);
  EXPECT_EQ(ReadWholeFile(path), "[pelk]\r\ncom=kept\r\n");
}

}  // namespace
}  // namespace moque
