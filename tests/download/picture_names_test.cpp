#include "download/internal/picture_names.h"
#include "state/form_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "text/text_ops.h"

namespace moque::download {
namespace {

TEST(PictureNames, BaseNameByMode) {
  struct Case {
    int mode;
    int row;
    const char* address;
    const char* title;
    const char* base;
  } cases[] = {
      {0, 0, "http://h/a/b.jpg", "", "00001"},
      {0, 1233, "http://h/a/b.jpg", "", "01234"},
      // Past 99,999 the number grows a digit instead of coming round to 00000 again.
      {0, 99998, "http://h/a/b.jpg", "", "99999"},
      {0, 99999, "http://h/a/b.jpg", "", "100000"},
      {0, 100000, "http://h/a/b.jpg", "", "100001"},
      {0, 123455, "http://h/a/b.jpg", "", "123456"},
      {0, 999999, "http://h/a/b.jpg", "", "1000000"},
      {2, 100001, "http://h/a/b.jpg", "", "100002"},
      {1, 5, "http://h/a/photo.jpg", "", "photo"},
      {1, 5, "http://h/a/photo.jpeg", "", "photo."},  // with the extension "jpeg" it re-forms the name
      {1, 5, "http://h/a/x.jpg?size=2", "", "x.jpg?si"},
      {1, 5, "http://h/a/.jpg", "", ""},
      {1, 5, "http://h/a/", "", ""},
      {2, 5, "http://h/a/b.jpg", " a/b:c?.. ", "abc"},
      // A title that cleans to nothing keeps the sequence name: never a hidden ".jpg".
      {2, 5, "http://h/a/b.jpg", "...", "00006"},
      {2, 5, "http://h/a/b.jpg", "", "00006"},
      {2, 0, "http://h/a/b.jpg", "/:*?", "00001"},
      {2, 5, "http://h/a/b.jpg", "海边", "海边"},
      {3, 5, "http://h/a/b.jpg", "t", ""},
      {-1, 5, "http://h/a/b.jpg", "t", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureBaseName(NameModeFromIndex(c.mode), c.row, c.address, c.title), c.base) << c.mode << " " << c.address;
}

TEST(PictureNames, ExtensionIsTheLastFourBytesWithoutSeparatorsOrControlBytes) {
  EXPECT_EQ(PictureExtension("http://h/a/b.jpg"), ".jpg");
  EXPECT_EQ(PictureExtension("http://h/a/b.jpeg"), "jpeg");  // 00001jpeg in sequence mode
  EXPECT_EQ(PictureExtension("http://h/a/b.gif"), ".gif");
  EXPECT_EQ(PictureExtension("http://h/../x"), "..x");
  EXPECT_EQ(PictureExtension("http://h/a//.."), "..");
  EXPECT_EQ(PictureExtension("ab\\/"), "ab");
  EXPECT_EQ(PictureExtension("http://h/a\t.p\x7f"), ".p");
  EXPECT_EQ(PictureExtension("ab"), "ab");
}

// Kinds of today's web name the file from the address's path: a query, a fragment or a
// five-byte extension must not turn into a name such as "00002arge" or "00001webp".
TEST(PictureNames, PathNamingLeavesOutQueryAndKeepsLongExtensions) {
  struct Case {
    const char* address;
    const char* extension;
    const char* fileNameBase;
  } cases[] = {
      {"https://h/a/waves.JPEG?size=large", ".JPEG", "waves"},
      {"https://h/a/b.webp#top", ".webp", "b"},
      {"https://h/a/photo.avif", ".avif", "photo"},
      {"https://h/a/x.tar.jpg?w=1200&h=800", ".jpg", "x.tar"},
      {"https://h/a/%E6%B5%B7.jpg", ".jpg", "海"},  // percent-encoded UTF-8, saved in GBK
      {"https://h/a/%2F..%2Fx.png", ".png", "x"},  // an escaped "/" cannot climb out
      {"https://h/a/nul%00.jpg", ".jpg", "nul"},  // an escaped zero byte cannot end the name early
      {"https://h/a/a%1B%07%09%7Fb.png", ".png", "ab"},  // nor any other control character stay
      {"https://h/a/noextension?id=7", "", "noextension"},
      {"https://h/a/file.toolongext", "", "file.toolongext"},
      // Never a hidden file: leading dots go, and a name of dots alone keeps the sequence name.
      {"https://h/a/.hidden.gif", ".gif", "hidden"},
      {"https://h/a/.png", ".png", "00006"},
      {"https://h/a/..jpg", ".jpg", "00006"},
      {"https://h/", "", "00006"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathExtension(c.address), c.extension) << c.address;
    EXPECT_EQ(PictureBaseName(NameMode::FileName, 5, c.address, "", true), c.fileNameBase) << c.address;
  }
  EXPECT_EQ(PictureBaseName(NameMode::Sequence, 5, "https://h/a/b.webp?x", "", true), "00006");
  EXPECT_EQ(PictureBaseName(NameMode::Title, 5, "https://h/a/b.webp?x", "海边", true), "海边");
  // A title that is the file's name does not bring its extension twice.
  EXPECT_EQ(PictureBaseName(NameMode::Title, 5, "https://h/a/a.jpg", "a.jpg", true), "a");
  EXPECT_EQ(PictureBaseName(NameMode::Title, 5, "https://h/a/a.jpg?w=1", "A.JPG", true), "A");
  EXPECT_EQ(PictureBaseName(NameMode::Title, 5, "http://h/p/b.jpg", "b.jpg", false), "b");
  EXPECT_EQ(PictureBaseName(NameMode::Title, 5, "https://h/a/x.jpg", ".jpg", true), "00006");
}

TEST(PictureNames, DirectoryJoinsFolderUserAndAlbum) {
  EXPECT_EQ(PictureDirectory("/pics", "abc", "Trip"), "/pics/abc/Trip/");
  EXPECT_EQ(PictureDirectory("/pics/", "abc", "Trip"), "/pics/abc/Trip/");  // no doubled "/"
  EXPECT_EQ(PictureDirectory("", "abc", "Trip"), "/abc/Trip/");
  // A name of dots would climb out of the folder.
  EXPECT_EQ(PictureDirectory("/pics", "..", "Trip"), "/pics/_../Trip/");
  EXPECT_EQ(PictureDirectory("/pics", "abc", "."), "/pics/abc/_./");
  EXPECT_EQ(PictureDirectory("/pics", "abc", ""), "/pics/abc//");
}

TEST(PictureNames, RenameTails) {
  EXPECT_EQ(RenameTail(1), "-0001");
  EXPECT_EQ(RenameTail(2), "-0002");
  EXPECT_EQ(RenameTail(12345), "-2345");
  EXPECT_EQ(PictureFileName("", "00001", RenameTail(1) + RenameTail(2), "", ".jpg"), "00001-0001-0002.jpg");
  EXPECT_EQ(PictureFileName("a_", "00001", "", "_b", ".jpg"), "a_00001_b.jpg");
  EXPECT_EQ(PictureFileName("", "", "", "", ".jpg"), ".jpg");
  EXPECT_EQ(PictureFileName("", "", "", "", ".."), "_..");
}

size_t Utf8Bytes(const std::string& gbk) { return GbkToUtf8(gbk).size(); }

TEST(PictureNames, LongNamesAreCutAtACharacterBoundaryKeepingTailsAndExtension) {
  std::string title;
  for (int i = 0; i < 2500; ++i) title += "海";  // 5,000 GBK bytes, 7,500 in UTF-8
  const std::string name = PictureFileName("p_", title, "-0001", "_s", ".jpg");
  EXPECT_LE(Utf8Bytes(name), kMaxNameBytes);
  EXPECT_GT(Utf8Bytes(name), kMaxNameBytes - 3);
  EXPECT_EQ(name.substr(0, 2), "p_");
  EXPECT_EQ(name.substr(name.size() - 11), "-0001_s.jpg");
  // Every character is whole: the text round-trips through UTF-8 unchanged.
  EXPECT_EQ(Utf8ToGbk(GbkToUtf8(name)), name);

  // Each further rename tail still gives a different name.
  EXPECT_NE(PictureFileName("", title, "-0001", "", ".jpg"), PictureFileName("", title, "-0001-0002", "", ".jpg"));

  // Mixed one- and two-byte characters.
  std::string mixed;
  for (int i = 0; i < 300; ++i) mixed += "a海";
  const std::string cut = CutToUtf8Bytes(mixed, 100);
  EXPECT_LE(Utf8Bytes(cut), 100u);
  EXPECT_GE(Utf8Bytes(cut), 97u);
  EXPECT_EQ(Utf8ToGbk(GbkToUtf8(cut)), cut);

  // A long prefix is cut once the base is gone.
  const std::string longPrefix(400, 'p');
  const std::string fitted = PictureFileName(longPrefix, "base", "", "", ".jpg");
  EXPECT_EQ(fitted.size(), kMaxNameBytes);
  EXPECT_EQ(fitted.substr(fitted.size() - 4), ".jpg");

  // Short names stay as they are.
  EXPECT_EQ(PictureFileName("", std::string(200, 'x'), "", "", ".jpg"), std::string(200, 'x') + ".jpg");
}

TEST(PictureNames, ALongPrefixOrSuffixIsCutBeforeTheSequenceNumber) {
  const std::string p(300, 'p'), s(300, 's');
  for (const auto& [prefix, suffix] : {std::pair{p, std::string()}, std::pair{std::string(), s}, std::pair{p, s}}) {
    for (const std::string& tails : {std::string(), RenameTail(1)}) {
      const std::string name = PictureFileName(prefix, "00007", tails, suffix, ".jpg");
      SCOPED_TRACE(name);
      EXPECT_LE(name.size(), kMaxNameBytes);
      EXPECT_GE(name.size(), kMaxNameBytes - 1);  // prefix and suffix share an odd byte of room
      EXPECT_NE(name.find("00007" + tails + std::string(suffix.empty() ? "" : "s")), std::string::npos);
      EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
    }
  }
}

TEST(PictureNames, PrefixAndSuffixLoseSeparatorsAndControlBytes) {
  EXPECT_EQ(NamePart("../../../"), "......");
  EXPECT_EQ(NamePart("a/b\\c"), "abc");
  EXPECT_EQ(NamePart("x\ny\tz\x7F"), "xyz");
  EXPECT_EQ(NamePart("海_1"), "海_1");
  EXPECT_EQ(NamePart("\x81\x5C/"), "\x81\x5C");  // a GBK pair whose second byte is 0x5C
  // Only dots are left, which PictureFileName keeps inside the folder.
  EXPECT_EQ(PictureFileName(NamePart("../"), "", "", NamePart("/"), ""), "_..");
}

TEST(PictureNames, LongFolderNamesAreCut) {
  std::string album;
  for (int i = 0; i < 1000; ++i) album += "相";
  const std::string directory = PictureDirectory("/pics", "abc", album);
  const std::string component = directory.substr(std::string("/pics/abc/").size());
  EXPECT_EQ(component.back(), '/');
  EXPECT_LE(Utf8Bytes(component.substr(0, component.size() - 1)), kMaxNameBytes);
  EXPECT_EQ(Utf8Bytes(component.substr(0, component.size() - 1)), 255u);  // 85 characters of 3 bytes
}

// Where sequence numbers go on from: only names of this prefix and suffix count, with their
// rename tails; a title that happens to hold digits does not.
TEST(PictureNames, HighestSequenceNumberCountsOnlyNamesOfThePrefixAndSuffix) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "moque-highest-sequence";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const char* name : {"00003.jpg", "00007-0001.jpg", "p-00009s.jpg", "p-00011.jpg", "12.jpg",
                           "beach 00030.jpg", "00040.tar.gz", "00002", "00005.webp"})
    std::ofstream(folder / name) << "x";
  struct Case {
    const char* prefix;
    const char* suffix;
    int highest;
  };
  for (const Case& c : {Case{"", "", 7}, Case{"p-", "s", 9}, Case{"p-", "", 11}, Case{"q", "", 0}}) {
    SCOPED_TRACE(std::string(c.prefix) + "|" + c.suffix);
    EXPECT_EQ(HighestSequenceNumber(folder.string(), c.prefix, c.suffix), c.highest);
  }
  EXPECT_EQ(HighestSequenceNumber((folder / "missing").string(), "", ""), 0);
  // A number past 99,999 has six digits, and the next picture goes on after it.
  std::ofstream(folder / "100012.jpg") << "x";
  EXPECT_EQ(HighestSequenceNumber(folder.string(), "", ""), 100012);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace moque::download
