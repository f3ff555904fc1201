// The basic text operations that do not search: cuts, case, trimming, numbers.
#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "text/char_scan.h"
#include "text/text_ops.h"

namespace moque {

using detail::FoldAscii;
using detail::IsLeadByte;

namespace {

unsigned char Byte(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

// Position i must be where a character starts: the bytes alone cannot tell a wide space from the
// tail of one pair and the head of the next. An i at or past the end gives false.
bool IsWideSpace(const std::string& s, size_t i) {
  return i + 1 < s.size() && Byte(s, i) == 0xA1 && Byte(s, i + 1) == 0xA1;
}

// Full-width forms of ASCII (0xA3A1-0xA3FE, the full-width space 0xA1A1) as one-byte forms,
// so that "１２３" reads as a number. 0xA3A4 and 0xA3FE hold other signs and stay.
std::string NarrowFullWidth(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = Byte(text, i);
    // A lead byte that ends the text has no partner, so it is copied alone and text[i + 1] is
    // never read out of range.
    if (!IsLeadByte(b) || i + 1 >= text.size()) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const unsigned char t = Byte(text, i + 1);
    if (b == 0xA3 && t >= 0xA1 && t <= 0xFE && t != 0xA4 && t != 0xFE) {
      // The second byte less 0x80 is the ASCII code: 0xA3B1 gives 0x31, "1".
      out += static_cast<char>(t - 0x80);
    } else if (b == 0xA1 && t == 0xA1) {
      out += ' ';
    } else {
      out.append(text, i, 2);
    }
    i += 2;
  }
  return out;
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns i itself when no digit stands there, which is how TextToNumber recognises an empty run.
size_t SkipDigits(const std::string& s, size_t i) {
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i;
}

}  // namespace

int TextLength(const std::string& text) { return static_cast<int>(text.size()); }

// Counts are bytes, here and in the other cuts, so a cut can fall inside a two-byte character. A
// count beyond the text gives the whole text.
std::string TextLeft(const std::string& text, int count) {
  if (count <= 0) return {};
  return text.substr(0, static_cast<size_t>(count));
}

std::string TextRight(const std::string& text, int count) {
  if (count <= 0) return {};
  // Without this limit the subtraction below would wrap round for a count longer than the text.
  const size_t n = std::min(static_cast<size_t>(count), text.size());
  return text.substr(text.size() - n);
}

std::string TextMid(const std::string& text, int start, int count) {
  // The start is tested first because substr throws when it lies beyond the end. A count that runs
  // past the end is merely cut short.
  if (start < 1 || static_cast<size_t>(start) > text.size() || count <= 0) return {};
  return text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(count));
}

std::string ReplaceTextRange(const std::string& text, int start, int count,
                             const std::optional<std::string>& replacement) {
  // A start below 1 means the first byte, and one past the end means appending. With "abcd", start
  // 2, count 2 and "X", p is 1, "bc" goes and "aXd" results; a count of 0 or less only inserts.
  const size_t p = std::min(static_cast<size_t>(std::max(start - 1, 0)), text.size());
  std::string out = text;
  if (count > 0) out.erase(p, std::min(static_cast<size_t>(count), text.size() - p));
  if (replacement) out.insert(p, *replacement);
  return out;
}

static std::string ChangeCase(const std::string& text, char from, char to) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char b = Byte(out, i);
    if (IsLeadByte(b)) {
      // The second byte of a pair may have the value of an ASCII letter, and changing it would
      // turn the pair into another character.
      ++i;  // leave both bytes of a two-byte character alone
    } else if (b >= static_cast<unsigned char>(from) && b <= static_cast<unsigned char>(from + 25)) {
      out[i] = static_cast<char>(b - from + to);
    }
  }
  return out;
}

std::string ToLowerText(const std::string& text) { return ChangeCase(text, 'A', 'a'); }

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}
std::string ToUpperText(const std::string& text) { return ChangeCase(text, 'a', 'A'); }

std::string TrimSpaces(const std::string& text) {
  size_t begin = 0;
  for (;;) {
    if (begin < text.size() && text[begin] == ' ') {
      ++begin;
    } else if (IsWideSpace(text, begin)) {
      begin += 2;
    } else {
      break;
    }
  }
  // Walk the characters forward so that a trailing 0xA1 0xA1 is only taken as a space when
  // it really is one character, not the tail of one pair and the head of another.
  size_t end = begin;
  for (size_t i = begin; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
    } else if (IsWideSpace(text, i)) {
      i += 2;
    } else {
      i += (IsLeadByte(Byte(text, i)) && i + 1 < text.size()) ? 2 : 1;
      // Only a non-space character moves end, so inner spaces stay once a later character follows
      // them, and a text of nothing but spaces leaves end at begin and comes out empty.
      end = i;
    }
  }
  return text.substr(begin, end - begin);
}

// Reads leading white space, one optional sign and digits up to the first other character: "12abc"
// gives 12, and a text without leading digits gives 0.
int TextToInt(const std::string& text) {
  const std::string s = NarrowFullWidth(text);
  size_t i = 0;
  while (i < s.size() && IsCSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    value = value * 10 + (s[i] - '0');
    // Holding the value at 2147483648 keeps any number of digits from overflowing long long, and
    // still lets a minus sign reach INT_MIN exactly; without the sign the clamp below brings it to
    // INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  // Out of range saturates, as the platform's atoi does.
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The extent of the number is measured by hand, so strtod_l sees only a plain decimal. Forms it
// would otherwise accept, such as hexadecimal or "inf", do not get through: "0x10" gives 0.
double TextToNumber(const std::string& text) {
  const std::string s = NarrowFullWidth(text);
  size_t i = 0;
  while (i < s.size() && IsCSpace(s[i])) ++i;
  const size_t begin = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t intEnd = SkipDigits(s, i);
  size_t end = intEnd;
  bool digits = intEnd > i;
  if (end < s.size() && s[end] == '.') {
    const size_t fracEnd = SkipDigits(s, end + 1);
    // Digits on either side of the point are enough, so "5." and ".5" are numbers, but "." alone
    // gives 0.
    digits = digits || fracEnd > end + 1;
    end = fracEnd;
  }
  if (!digits) return 0.0;
  if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
    size_t j = end + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t expEnd = SkipDigits(s, j);
    // The exponent counts only when it has digits: "2e+" is read as 2.
    if (expEnd > j) end = expEnd;
  }
  // The C locale whatever the process locale, so "1.5" never depends on the user's settings.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string number = s.substr(begin, end - begin);
  return strtod_l(number.c_str(), nullptr, cLocale);
}

std::string NumberToText(int value) { return std::to_string(value); }
std::string NumberToText(long long value) { return std::to_string(value); }

std::string NumberToText(double value) {
  char buffer[64];
  // At most 13 significant digits hide binary rounding, so 0.1 + 0.2 gives "0.3"; large values
  // turn to exponent form, 1e13 giving "1e+13". The longest result is far shorter than the buffer,
  // so the conversion cannot run out of room.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
  return std::string(buffer, result.ptr);
}

int CompareText(const std::string& a, const std::string& b, bool matchCase) {
  const size_t n = std::min(a.size(), b.size());
  bool second = false;  // a[i] is the second byte of a two-byte character
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Byte(a, i);
    unsigned char y = Byte(b, i);
    if (!matchCase && !second) {
      x = FoldAscii(x);
      y = FoldAscii(y);
    }
    if (x != y) return x < y ? -1 : 1;
    // Tracking a alone is enough: the loop goes on only while both texts agree, apart from ASCII
    // case, so their pairs start at the same places. Case folding thus never touches a second
    // byte.
    second = !second && IsLeadByte(Byte(a, i));
  }
  if (a.size() == b.size()) return 0;
  // When one text is the beginning of the other, the shorter sorts first.
  return a.size() < b.size() ? -1 : 1;
}

std::string SpaceText(int count) { return count < 1 ? std::string() : std::string(static_cast<size_t>(count), ' '); }

std::string CharText(int code) {
  // Only the low eight bits count: 321 gives 65, "A", and 256 gives 0, hence an empty text.
  const char byte = static_cast<char>(code & 0xFF);
  return byte == 0 ? std::string() : std::string(1, byte);  // a text ends at a zero byte
}

}  // namespace moque
