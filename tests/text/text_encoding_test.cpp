// Conversions between UTF-8, UTF-16LE and GBK. Narrow literals are GBK bytes, u8 ones UTF-8.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "text/text_ops.h"

namespace moque {
namespace {

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
std::string Bytes(const char* data, size_t size) { return std::string(data, size); }

TEST(Utf8ToAnsi, Conversions) {
  const std::pair<std::string, std::string> cases[] = {
      {Utf8(u8"中文abc"), "中文abc"},
      {Utf8(u8"abcé"), "abc\xA8\xA6"},  // ends on a two-byte character of U+0080-U+00FF
      {Utf8(u8"x€·—"), "x\x80\xA1\xA4\xA1\xAA"},
      {"", ""},
      {Bytes("ab\0cd", 5), "ab"},              // stops at the first zero character
      {Utf8(u8"a©b"), "a?b"},                  // not in GBK: the default character
      {Utf8(u8"😀"), "?"},                      // one per character, also beyond U+FFFF
      {"a\xFF" "b", "a?b"},                    // malformed bytes become U+FFFD, then "?"
      {"a\xE4\xB8" "b", "a?b"},                // a cut sequence is one character
      {"\xE4\xB8", "?"},
      {"\xC0\xAF", "??"},                      // overlong form
      {"\xED\xA0\x80", "???"},                 // encoded surrogate
      {"\xF4\x90\x80\x80", "????"},            // beyond U+10FFFF
  };
  for (const auto& [utf8, expected] : cases) {
    SCOPED_TRACE(utf8);
    EXPECT_EQ(Utf8ToAnsi(utf8), expected);
  }
}

TEST(WideToAnsi, Conversions) {
  const std::pair<std::string, std::string> cases[] = {
      {Bytes("\x2D\x4E\x87\x65", 4), "中文"},
      {Bytes("A\0B\0\0\0C\0", 8), "AB"},             // up to the first zero unit
      {Bytes("A\0B", 3), "AB"},                       // an odd last byte is a unit of its own
      {"", ""},
      {Bytes("\x3D\xD8\x00\xDE", 4), "?"},           // surrogate pair: one character
      {Bytes("\x00\xD8" "A\0", 4), "?A"},            // lone surrogate
      {Bytes("\x00\xDC\x00\xD8", 4), "??"},
      {Bytes("\xA9\x00", 2), "?"},
  };
  for (const auto& [wide, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(WideToAnsi(wide), expected);
  }
}

TEST(DecodeUnicodeEscapes, Groups) {
  const std::pair<std::string, std::string> cases[] = {
      {"A\\u4e2d\\u6587B", "A中文B"},
      {"\\u4E2D", "中"},
      {"no escapes here", "no escapes here"},
      {"", ""},
      {"\\U4e2d", "\\U4e2d"},          // only a lower-case u escapes
      {"C:\\users", "C:"},             // the four bytes after "\u" are always the escape
      {"\\u004g", "\x04"},             // hexadecimal digits as far as they go
      {"\\uzz12", "\x12"},             // a half without digits counts as 0
      {"\\u0000x", "x"},               // a zero unit gives nothing
      {"x\\u", "x"},
      {"\\u", ""},
      {"\\u4e2d\\u", "中"},
      {"\\u4e2d-rest", "中-rest"},
      {"\\ud83d\\ude00", "??"},        // each group alone: two lone surrogates
      {"\x81\\u4e2d", "\x81\\u4e2d"},  // the backslash is the second byte of a character
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DecodeUnicodeEscapes(text), expected);
  }
}

TEST(DecodeUnicodeEscapes, ShortGroupsRepeatTheirHalves) {
  // "ab" reads as both halves: the unit 0xABAB; "a" gives 0x0A0A; "abc" gives 0xABBC.
  EXPECT_EQ(DecodeUnicodeEscapes("\\uab"), WideToAnsi(Bytes("\xAB\xAB", 2)));
  EXPECT_EQ(DecodeUnicodeEscapes("\\ua"), WideToAnsi(Bytes("\x0A\x0A", 2)));
  EXPECT_EQ(DecodeUnicodeEscapes("\\uabc"), WideToAnsi(Bytes("\xBC\xAB", 2)));
  EXPECT_EQ(DecodeUnicodeEscapes("\\u4e"), "乎");  // U+4E4E
}

TEST(GbkUtf8, EdgeConversions) {
  EXPECT_EQ(GbkToUtf8("中文 abc"), Utf8(u8"中文 abc"));
  EXPECT_EQ(Utf8ToGbk(Utf8(u8"中文 abc")), "中文 abc");
  EXPECT_EQ(GbkToUtf8("\x80"), Utf8(u8"€"));
  EXPECT_EQ(GbkToUtf8(""), "");
  // Bytes that are not GBK become U+FFFD; an ASCII byte after a bad lead byte stays itself.
  EXPECT_EQ(GbkToUtf8("a\xFF" "b"), Utf8(u8"a\uFFFDb"));
  EXPECT_EQ(GbkToUtf8("a\xB0"), Utf8(u8"a\uFFFD"));
  EXPECT_EQ(GbkToUtf8("\x81\x30" "x"), Utf8(u8"\uFFFD0x"));
  EXPECT_EQ(GbkToUtf8("\xB0\xA1\xFF\xFF\xB0\xA1"), Utf8(u8"啊\uFFFD\uFFFD啊"));
  EXPECT_EQ(Utf8ToGbk("a\xFF" "b"), "a?b");
  EXPECT_EQ(Utf8ToGbk(Utf8(u8"a\U0001F600b")), "a?b");
  EXPECT_EQ(Utf8ToGbk(Bytes("a\0b", 3)), Bytes("a\0b", 3));  // not a page text: zeros stay
  // Whether a path or option survives the trip through GBK unchanged.
  EXPECT_TRUE(FitsGbk(Utf8(u8"/home/用户/图片 €")));
  EXPECT_FALSE(FitsGbk("/home/\xEC\x82\xAC\xEC\xA7\x84"));  // Korean, UTF-8
  EXPECT_FALSE(FitsGbk("a\xFF"));
}

TEST(GbkUtf8, EveryGbkCharacterRoundTrips) {
  int characters = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = GbkToUtf8(gbk);
      if (utf8.find(Utf8(u8"\uFFFD")) != std::string::npos) continue;  // unassigned
      ++characters;
      ASSERT_EQ(Utf8ToGbk(utf8), gbk) << std::hex << lead << " " << trail;
    }
  }
  EXPECT_GT(characters, 21000);
}

TEST(Conversions, SafeFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        if (Utf8ToAnsi(Utf8(u8"中文©")) != "中文?") ++failures[t];
        if (GbkToUtf8("相册") != Utf8(u8"相册")) ++failures[t];
        if (DecodeUnicodeEscapes("\\u4e2d") != "中") ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace moque
