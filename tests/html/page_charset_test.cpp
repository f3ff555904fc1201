// Page encodings: where the charset is found, and what the page text becomes.
#include <gtest/gtest.h>

#include "html/page_charset.h"
#include "text/text_ops.h"

namespace moque {
namespace {

TEST(PageCharset, ContentTypeNamesItInAnyCaseAndQuoting) {
  const std::pair<const char*, const char*> cases[] = {
      {"text/html; charset=GBK", "gbk"},
      {"text/html;charset=\"big5\"", "big5"},
      {"text/html; Charset = 'UTF-8'", "utf-8"},
      {"text/html", ""},
      {"", ""},
      {"text/html; charset=", ""},
  };
  for (const auto& [header, charset] : cases) EXPECT_EQ(ContentTypeCharset(header), charset) << header;
}

TEST(PageCharset, MetaIsSoughtInTheFirst1024BytesOnly) {
  EXPECT_EQ(MetaCharset("<html><head><meta charset=gb2312><title>x"), "gb2312");
  EXPECT_EQ(MetaCharset("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Big5\">"), "big5");
  EXPECT_EQ(MetaCharset("<meta name=\"viewport\" content=\"width=device-width\"><meta charset='gbk'>"), "gbk");
  // A charset outside any <meta>, or a <meta> past the prescan, is not a declaration.
  EXPECT_EQ(MetaCharset("<p>charset=gbk</p>"), "");
  EXPECT_EQ(MetaCharset("<html>" + std::string(1100, ' ') + "<meta charset=gbk>"), "");
}

TEST(PageCharset, LabelsAreReadAsBrowsersReadThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"gb2312", "GB18030"},   {"GBK", "GB18030"},        {"x-gbk", "GB18030"},   {"big5", "BIG5-HKSCS"},
      {"iso-8859-1", "WINDOWS-1252"}, {"utf-16", "UTF-8"}, {"", "UTF-8"},           {"utf8", "UTF-8"},
      {"shift_jis", "shift_jis"},
  };
  for (const auto& [label, name] : cases) EXPECT_EQ(IconvCharset(label), name) << label;
}

TEST(PageCharset, PageTextBecomesUtf8FromWhatTheHeaderOrMetaDeclares) {
  const std::string gbk = "风景";  // GBK here: the core's literals are GBK
  const std::string utf8 = GbkToUtf8(gbk);
  // The header wins over the meta; the meta counts when the header says nothing.
  EXPECT_EQ(PageTextAsUtf8("<meta charset=big5>" + gbk, "text/html; charset=gbk"), "<meta charset=big5>" + utf8);
  EXPECT_EQ(PageTextAsUtf8("<meta charset=gbk>" + gbk, "text/html"), "<meta charset=gbk>" + utf8);
  // Big5 for the same two characters (traditional forms).
  EXPECT_EQ(PageTextAsUtf8("\xAD\xB7\xB4\xBA", "text/html; charset=big5"), "\xE9\xA2\xA8\xE6\x99\xAF");
  // Nothing declared, or a charset nobody knows: UTF-8.
  EXPECT_EQ(PageTextAsUtf8(utf8, ""), utf8);
  EXPECT_EQ(PageTextAsUtf8(utf8, "text/html; charset=no-such-charset"), utf8);
  // A byte order mark outweighs the header.
  EXPECT_EQ(PageTextAsUtf8("\xEF\xBB\xBF" + utf8, "text/html; charset=gbk"), utf8);
  EXPECT_EQ(PageTextAsUtf8(std::string("\xFF\xFE" "a\0b\0", 6), ""), "ab");
}

TEST(PageCharset, BrokenBytesAndZeroBytesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(PageTextAsUtf8("a\xFF" "b\xE4\xB8", ""), "a" + fffd + "b" + fffd);
  EXPECT_EQ(PageTextAsUtf8(std::string("a\0b", 3), ""), "a" + fffd + "b");
  // A GBK page with a byte pair GBK has no character for.
  EXPECT_EQ(PageTextAsUtf8("x\xFF\xFFy", "text/html; charset=gbk"), "x" + fffd + fffd + "y");
}

}  // namespace
}  // namespace moque
