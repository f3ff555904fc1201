// Bounds of the basic text operations and the cutting helpers. Literals are GBK bytes.
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/text_ops.h"

namespace moque {
namespace {

using Texts = std::vector<std::string>;

struct FindCase {
  std::string text, sought;
  int start;
  bool ignoreCase;
  int expected;
};

TEST(FindText, Bounds) {
  const FindCase cases[] = {
      {"abc", "c", 4, false, -1},   // start beyond the last byte
      {"abc", "", 3, false, 1},     // empty sought: 1 whatever the start
      {"abc", "", 4, false, -1},    // ... unless nothing is left to search
      {"", "", 1, false, -1},
      {"", "a", 1, false, -1},
      {"abc", "b", 0, false, 2},    // start below 1 counts as 1
      {"abc", "b", -5, false, 2},
      {"abcabc", "bc", 3, false, 5},
      {"abcabc", "bc", 5, false, 5},
      {"abc", "abcd", 1, false, -1},
      {"abc", "abc", 1, false, 1},
      {"aXbx", "x", 1, false, 4},
      {"aXbx", "x", 1, true, 2},
      {"xxAbab", "ab", 1, true, 3},     // sought of letters only
      {"xxabAB", "AB", 4, true, 5},
      {"a-B a-b", "A-b", 2, true, 5},   // anchored on the non-letter
      {"<DIV class=x>", "<div CLASS=", 1, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text=" + c.text + " sought=" + c.sought + " start=" + std::to_string(c.start));
    EXPECT_EQ(FindText(c.text, c.sought, c.start, c.ignoreCase), c.expected);
  }
}

TEST(FindText, MatchesOnlyWhereACharacterBegins) {
  // 0xB0 0x61 is one character whose second byte looks like "a".
  EXPECT_EQ(FindText("\xB0" "aa", "a"), 3);
  EXPECT_EQ(FindText("\xB0" "aA", "a", 1, true), 3);
  EXPECT_EQ(FindText("\xB0" "a-a", "-A", 1, true), 3);
  // "中文" is D6 D0 CE C4: D0 CE straddles the two characters.
  EXPECT_EQ(FindText("中文", "\xD0\xCE"), -1);
  EXPECT_EQ(FindText("中文中", "文"), 3);
  // A full-width space after a character: A1 A1 also occurs at byte 2.
  EXPECT_EQ(FindText("\xB0\xA1\xA1\xA1", "\xA1\xA1"), 3);
  // Long runs of two-byte characters and candidates that keep landing on second bytes.
  std::string run;
  for (int i = 0; i < 500; ++i) run += "\xB0\xB0";
  EXPECT_EQ(FindText("a" + run + "b", "\xB0" "b"), -1);
  EXPECT_EQ(FindText("a" + run + "\xB0" "b", "\xB0" "b"), 1002);
  EXPECT_EQ(FindText("x" + run, "\xB0\xB0", 1), 2);
  EXPECT_EQ(FindText(run + "zz", "zz"), 1001);
  // The scan starts at the start position, which it takes as the start of a character.
  EXPECT_EQ(FindText("\xB0" "aa", "a", 2), 2);
  // A lead byte with nothing after it is still tried, then the scan ends.
  EXPECT_EQ(FindText("a\xB0", "\xB0"), 2);
}

TEST(FindText, IgnoringCaseLeavesTwoByteCharactersExact) {
  // Second bytes 0x41 and 0x61 are different characters, not different cases.
  EXPECT_EQ(FindText("\x81\x41", "\x81\x61", 1, true), -1);
  EXPECT_EQ(FindText("x\x81\x41", "X\x81\x41", 1, true), 1);
  EXPECT_EQ(FindTextFromEnd("\x81\x41", "\x81\x61", true), -1);
  EXPECT_EQ(FindText("\xC4\xE3\xBA\xC3", "\xE3\xBA", 1, true), -1);
}

TEST(FindTextFromEnd, Bounds) {
  EXPECT_EQ(FindTextFromEnd("abcabc", "bc"), 5);
  EXPECT_EQ(FindTextFromEnd("aaaa", "aa"), 3);  // overlapping: the one that begins last
  EXPECT_EQ(FindTextFromEnd("abc", "x"), -1);
  EXPECT_EQ(FindTextFromEnd("", "x"), -1);
  EXPECT_EQ(FindTextFromEnd("abc", ""), 1);
  EXPECT_EQ(FindTextFromEnd("", ""), -1);
  EXPECT_EQ(FindTextFromEnd("xAbab", "AB", true), 4);
  EXPECT_EQ(FindTextFromEnd("xAbab", "AB"), -1);
  EXPECT_EQ(FindTextFromEnd("a\xB0" "a", "a"), 1);  // the last "a" is a second byte
  EXPECT_EQ(FindTextFromEnd("文文文", "文"), 5);
}

TEST(TextCuts, Bounds) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("中a"), 3);
  EXPECT_EQ(TextLeft("abc", 0), "");
  EXPECT_EQ(TextLeft("abc", -1), "");
  EXPECT_EQ(TextLeft("abc", 2), "ab");
  EXPECT_EQ(TextLeft("abc", 10), "abc");
  EXPECT_EQ(TextLeft("中", 1), "\xD6");  // bytes, may cut a character
  EXPECT_EQ(TextRight("abc", -2), "");
  EXPECT_EQ(TextRight("abc", 0), "");
  EXPECT_EQ(TextRight("abc", 2), "bc");
  EXPECT_EQ(TextRight("abc", 10), "abc");
  EXPECT_EQ(TextMid("abcdef", 0, 3), "");
  EXPECT_EQ(TextMid("abcdef", 7, 1), "");
  EXPECT_EQ(TextMid("abcdef", 5, 10), "ef");
  EXPECT_EQ(TextMid("abcdef", 2, 3), "bcd");
  EXPECT_EQ(TextMid("abcdef", 6, 1), "f");
  EXPECT_EQ(TextMid("abcdef", 2, 0), "");
  EXPECT_EQ(TextMid("abcdef", 2, -1), "");
  EXPECT_EQ(TextMid("", 1, 1), "");
}

struct SplitCase {
  std::string text, separator;
  int maxCount;
  Texts expected;
};

TEST(SplitText, Elements) {
  const SplitCase cases[] = {
      {"a,,b,", ",", -1, {"a", "", "b"}},  // no empty last element
      {",a", ",", -1, {"", "a"}},
      {"", ",", -1, {}},
      {",", ",", -1, {""}},
      {",,", ",", -1, {"", ""}},
      {"abc", "", -1, {"abc"}},
      {"abc", ",", -1, {"abc"}},
      {"a<br>b<br>c", "<br>", -1, {"a", "b", "c"}},
      {"a<BR>b", "<br>", -1, {"a<BR>b"}},  // case-sensitive
      {"a,b,c", ",", 2, {"a", "b"}},       // the rest after the n-th separator is dropped
      {"a,b,c", ",", 3, {"a", "b", "c"}},
      {"a,b,c", ",", 1, {"a"}},
      {"a,b,c", ",", 0, {}},
      {"abc", "", 0, {}},
      {"\xB0|" "|x", "|", -1, {"\xB0|", "x"}},  // 0x7C as a second byte does not split
      {"中,文", ",", -1, {"中", "文"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text=" + c.text + " separator=" + c.separator + " max=" + std::to_string(c.maxCount));
    EXPECT_EQ(SplitText(c.text, c.separator, c.maxCount), c.expected);
  }
  EXPECT_EQ(SplitText("x,y"), (Texts{"x", "y"}));  // "," by default
}

TEST(ReplaceSubtext, Cases) {
  EXPECT_EQ(ReplaceSubtext("aAa", "a", "b", true), "bAb");
  EXPECT_EQ(ReplaceSubtext("aAa", "a", "b", false), "bbb");
  EXPECT_EQ(ReplaceSubtext("aaa", "aa", "x", true), "xa");      // left to right, no overlap
  EXPECT_EQ(ReplaceSubtext("aa", "a", "aa", true), "aaaa");     // never rescans the replacement
  EXPECT_EQ(ReplaceSubtext("a-b-c", "-", "", true), "abc");
  EXPECT_EQ(ReplaceSubtext("", "a", "b", true), "");
  EXPECT_EQ(ReplaceSubtext("abc", "", "x", true), "abc");
  EXPECT_EQ(ReplaceSubtext("abc", "x", "y", true), "abc");
  EXPECT_EQ(ReplaceSubtext("\xB0" "aa", "a", "b", true), "\xB0" "ab");
  EXPECT_EQ(ReplaceSubtext("\x81\x41" "A", "a", "b", false), "\x81\x41" "b");
}

TEST(ReplaceTextRange, Cases) {
  EXPECT_EQ(ReplaceTextRange("http://host", 1, 7), "host");
  EXPECT_EQ(ReplaceTextRange("abc", 2, 1, "XY"), "aXYc");
  EXPECT_EQ(ReplaceTextRange("abc", 0, 1), "bc");        // start below 1 is the first byte
  EXPECT_EQ(ReplaceTextRange("abc", 10, 2, "Z"), "abcZ");  // capped at the length
  EXPECT_EQ(ReplaceTextRange("abc", 2, -1, "Z"), "aZbc");  // nothing removed
  EXPECT_EQ(ReplaceTextRange("abc", 2, 100), "a");
  EXPECT_EQ(ReplaceTextRange("abc", 2, 1, ""), "ac");
  EXPECT_EQ(ReplaceTextRange("", 1, 1, "x"), "x");
}

TEST(CaseAndSpaces, Cases) {
  EXPECT_EQ(ToLowerText("AbC\x81\x41Z\xB0"), "abc\x81\x41z\xB0");
  EXPECT_EQ(ToUpperText("aBc\x81\x61z"), "ABC\x81\x61Z");
  EXPECT_EQ(ToUpperText("文a"), "文A");

  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\xA1\xA1 a\xA1\xA1 "), "a");  // full-width spaces at both ends
  EXPECT_EQ(TrimSpaces("\ta\r\n"), "\ta\r\n");        // only spaces go
  EXPECT_EQ(TrimSpaces(""), "");
  EXPECT_EQ(TrimSpaces(" \xA1\xA1 "), "");
  EXPECT_EQ(TrimSpaces("\xB0\xA1\xA1\xA1"), "\xB0\xA1");  // a character, then a full-width space
  EXPECT_EQ(TrimSpaces("x\xB0\xA1\xA1"), "x\xB0\xA1\xA1");  // A1 A1 here is no character
}

TEST(Numbers, TextToInt) {
  const std::pair<std::string, int> cases[] = {
      {"123", 123},        {"  -42abc", -42},  {"+7", 7},           {"abc", 0},
      {"", 0},             {"1.9", 1},         {"\t\n 9", 9},       {" - 5", 0},
      {"１２３", 123},     {"－５", -5},       {"\xA1\xA1" "5", 5}, {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},               {"2147483647", INT_MAX},  {"-2147483648", INT_MIN},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TextToInt(text), expected);
  }
}

TEST(Numbers, TextToNumber) {
  const std::pair<std::string, double> cases[] = {
      {"1.5", 1.5}, {"-2.5e3x", -2500}, {".5", 0.5}, {"5.", 5},   {"1e", 1},     {"e5", 0},
      {"１．５", 1.5}, {"0x10", 0},    {"inf", 0},   {" +3", 3},  {"-.e1", 0},   {"8080/x", 8080},
      {"", 0},  {"1E+2", 100},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_DOUBLE_EQ(TextToNumber(text), expected);
  }
}

TEST(Numbers, NumberToText) {
  EXPECT_EQ(NumberToText(0), "0");
  EXPECT_EQ(NumberToText(-5), "-5");
  EXPECT_EQ(NumberToText(INT_MIN), "-2147483648");
  EXPECT_EQ(NumberToText(1234567890123LL), "1234567890123");
  EXPECT_EQ(NumberToText(3.0), "3");
  EXPECT_EQ(NumberToText(0.1), "0.1");
  EXPECT_EQ(NumberToText(-2.5), "-2.5");
  EXPECT_EQ(NumberToText(1.0 / 3), "0.3333333333333");
  EXPECT_EQ(NumberToText(1e20), "1e+20");
  EXPECT_EQ(NumberToText(123456789012345.0), "1.234567890123e+14");
}

TEST(CompareAndMake, Cases) {
  EXPECT_EQ(CompareText("abc", "ABC", false), 0);
  EXPECT_GT(CompareText("abc", "ABC", true), 0);
  EXPECT_LT(CompareText("abc", "abd", true), 0);
  EXPECT_LT(CompareText("ab", "abc", false), 0);
  EXPECT_GT(CompareText("b", "A", false), 0);
  EXPECT_EQ(CompareText("", "", true), 0);
  EXPECT_NE(CompareText("\x81\x41", "\x81\x61", false), 0);
  EXPECT_GT(CompareText("\xB0\xA1", "a", true), 0);  // bytes compare unsigned

  EXPECT_EQ(SpaceText(3), "   ");
  EXPECT_EQ(SpaceText(0), "");
  EXPECT_EQ(SpaceText(-1), "");
  EXPECT_EQ(CharText(65), "A");
  EXPECT_EQ(CharText(0xB0), "\xB0");
  EXPECT_EQ(CharText(0), "");  // a text holds no zero byte
}

struct BetweenCase {
  std::string text, start, end;
  bool ignoreCase;
  int form;
  bool fromEnd;
  std::string expected;
};

TEST(TextBetween, FormsAndMissingMarkers) {
  const BetweenCase cases[] = {
      {"x<b>y</b>z", "<b>", "</b>", false, 0, false, "y"},
      {"x<b>y</b>z", "<b>", "</b>", false, 1, false, "<b>y</b>"},
      {"x<b>y</b>z", "<b>", "</b>", false, 2, false, "<b>y"},
      {"x<b>y</b>z", "<b>", "</b>", false, 3, false, "y</b>"},
      {"x<b>y</b>z", "<b>", "</b>", false, 9, false, "y"},  // any other form is form 0
      // Missing start marker.
      {"xyz</b>", "<b>", "</b>", false, 0, false, ""},
      {"xyz</b>", "<b>", "</b>", false, 1, false, "</b>"},
      {"xyz</b>", "<b>", "</b>", false, 2, false, ""},
      {"xyz</b>", "<b>", "</b>", false, 3, false, "</b>"},
      // No end marker after the start marker.
      {"</b>x<b>y", "<b>", "</b>", false, 0, false, ""},
      {"</b>x<b>y", "<b>", "</b>", false, 1, false, "</b>"},
      {"</b>x<b>y", "<b>", "</b>", false, 2, false, ""},
      {"</b>x<b>y", "<b>", "</b>", false, 3, false, "</b>"},
      {"abc<b>", "<b>", "x", false, 0, false, ""},  // start marker ends the text
      {"ab|cd|", "", "|", false, 0, false, "ab"},   // empty start marker
      {"a<b>c", "<b>", "", false, 0, false, ""},    // empty end marker
      {"a<b>c", "<b>", "", false, 1, false, ""},
      {"<b></b>", "<b>", "</b>", false, 0, false, ""},
      {"a[1]b[2]c", "[", "]", false, 0, true, "2"},
      {"a[1]b[2]c", "[", "]", false, 0, false, "1"},
      {"<B>y</b>", "<b>", "</B>", true, 0, false, "y"},
      {"<B>y</b>", "<b>", "</B>", false, 0, false, ""},
      {"name=\"中文\"", "name=\"", "\"", false, 0, false, "中文"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + c.start + " " + c.end + " form " + std::to_string(c.form));
    EXPECT_EQ(TextBetween(c.text, c.start, c.end, c.ignoreCase, c.form, c.fromEnd), c.expected);
  }
  EXPECT_EQ(TextBetween("x<b>y</b>z", "<b>", "</b>"), "y");
}

TEST(StripLineBreaks, RemovesTabsAndLineBreaksOnly) {
  EXPECT_EQ(StripLineBreaks("a\tb\r\nc\x0b d"), "abc\x0b d");
  EXPECT_EQ(StripLineBreaks("\r\n\t"), "");
}

TEST(SanitizeFileName, Order) {
  const std::pair<std::string, std::string> cases[] = {
      {" a/b:c?.. ", "abc"},
      {"x. .", "x. "},  // spaces are trimmed before the dots go
      {"...", ""},
      {"  . ", ""},
      {"\xA1\xA1名字\xA1\xA1", "名字"},
      {"a\\b|c<d>e*f\"g", "abcdefg"},
      {"a\r\nb\tc", "abc"},
      {"x\x1b[2Jclear\x07\x7f", "x[2Jclear"},  // no control character, DEL included
      {std::string("nul\0", 4), "nul"},
      {"/ :", ""},
      {"\x81\x5C" "\x81\x7C", "\x81\x5C" "\x81\x7C"},  // 0x5C and 0x7C as second bytes stay
      {"相册.jpg.", "相册.jpg"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SanitizeFileName(name), expected);
  }
}

}  // namespace
}  // namespace moque
