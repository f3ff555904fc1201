// The text toolkit over arbitrary bytes: no crash, and the bounds every reader relies on.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "text/text_ops.h"

namespace {

// Splits the input at zero bytes into a text and two markers.
std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count) {
  // Starting with one part keeps back() valid from the first byte on.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    // Once count parts exist, later zero bytes are kept in the last one: with count 3,
    // "x\0y\0z\0w" gives "x", "y" and "z\0w".
    if (data[i] == 0 && parts.size() < count) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  // Pads with empty texts, so the caller may index every part even when the input has too few zero
  // bytes.
  parts.resize(count);
  return parts;
}

bool HasZero(const std::string& text) { return text.find('\0') != std::string::npos; }

// Searches match only where a character begins, so some expectations hold for ASCII only.
bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

// The first three bytes steer the calls and the rest are the texts: FF 05 07 "ab" 00 "b" gives
// start -1, count 5, form 2, text "ab", a "b" and b empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Small signed numbers for positions and counts, around the texts' bounds.
  const int start = static_cast<int8_t>(data[0]);
  const int count = static_cast<int8_t>(data[1]);
  const int form = data[2] % 5;
  const std::vector<std::string> parts = Parts(data + 3, size - 3, 3);
  const std::string& text = parts[0];
  const std::string& a = parts[1];
  const std::string& b = parts[2];
  const int length = moque::TextLength(text);

  for (bool ignoreCase : {false, true}) {
    const int p = moque::FindText(text, a, start, ignoreCase);
    CHECK(p == -1 || (p >= 1 && p <= length));
    // Positions count from 1, hence p - 1. A match that ignores case may differ in its bytes, so
    // only the exact search is compared.
    if (p > 0 && !ignoreCase) CHECK(text.compare(p - 1, a.size(), a) == 0);
    const int q = moque::FindTextFromEnd(text, a, ignoreCase);
    CHECK(q == -1 || (q >= 1 && q <= length));
  }
  // A negative count is taken as 0 before the cast; as a size_t it would be huge and the check
  // would always pass.
  CHECK(moque::TextLeft(text, count).size() <= static_cast<size_t>(count < 0 ? 0 : count));
  CHECK(moque::TextRight(text, count).size() <= static_cast<size_t>(count < 0 ? 0 : count));
  const std::string mid = moque::TextMid(text, start, count);
  CHECK(mid.size() <= static_cast<size_t>(count < 0 ? 0 : count));
  // With start below 1 the offset becomes huge and compare throws, so a non-empty result for such
  // a start ends the run too.
  if (!mid.empty()) CHECK(text.compare(start - 1, mid.size(), mid) == 0);

  size_t total = 0;
  for (const std::string& element : moque::SplitText(text, a)) total += element.size();
  CHECK(total <= text.size());
  // Where a result is dropped, as here, only a crash can fail the run.
  moque::SplitText(text, a, count);

  const std::string between = moque::TextBetween(text, a, b, (data[0] & 1) != 0, form, (data[1] & 1) != 0);
  // Only forms 0 and 2 must return an unbroken piece of the text.
  if (form == 0 || form == 2) CHECK(between.empty() || text.find(between) != std::string::npos);
  CHECK(moque::ReplaceSubtext(text, a, a, true) == text);
  moque::ReplaceSubtext(text, a, b, false);
  moque::ReplaceTextRange(text, start, count, b);
  moque::ReplaceTextRange(text, start, count);

  CHECK(moque::ToLowerText(text).size() == text.size());
  CHECK(moque::ToUpperText(text).size() == text.size());
  CHECK(moque::TrimSpaces(text).size() <= text.size());
  CHECK(moque::CompareText(text, text, data[2] & 1) == 0);
  moque::CompareText(text, a, data[2] & 1);
  moque::NumberToText(moque::TextToInt(text));
  moque::NumberToText(moque::TextToNumber(text));
  CHECK(moque::SpaceText(count).size() == static_cast<size_t>(count < 1 ? 0 : count));
  CHECK(moque::CharText(data[0]).size() <= 1);

  const std::string stripped = moque::StripLineBreaks(text);
  if (IsAscii(text)) CHECK(stripped.find_first_of("\t\r\n") == std::string::npos);
  moque::SanitizeFileName(text);
  // Texts never hold a zero byte, whatever the bytes converted.
  CHECK(!HasZero(moque::Utf8ToAnsi(text)));
  // Parts cuts the text at its zero bytes, so one found here came from the conversion.
  CHECK(!HasZero(moque::WideToAnsi(text)));
  CHECK(!HasZero(moque::DecodeUnicodeEscapes(text)));
  moque::GbkToUtf8(text);
  moque::Utf8ToGbk(text);
  return 0;
}
