// The searching operations against a plain character-by-character reference on random GBK-like
// texts: the fast scan must agree on where characters begin, in both case modes.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/text_ops.h"

namespace moque {
namespace {

// Runs FindText, FindTextFromEnd, SplitText, ReplaceSubtext and TextBetween on random input and
// compares each with a slow, simple counterpart written here. EqualAt decides whether a match
// stands at one position and Step moves to the next character, so these two fix where characters
// begin for the searching references. ReferenceBetween combines those references with the
// library's own cutting helpers, so it gives an independent check of the searches but not of the
// cuts. RandomText supplies the input for the loop in the test.
unsigned char At(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }
unsigned char Fold(unsigned char b) { return (b >= 'A' && b <= 'Z') ? b + 32 : b; }

// The text's bytes set the pace: a byte from 0x80 up pairs with the next one and must match
// exactly, a lower byte may be folded. If sought ends on a lead byte, that byte is compared alone
// and k passes the end, so B0 matches at the start of B0 61. The length test comes first and keeps
// the reads inside the text.
bool EqualAt(const std::string& text, size_t i, const std::string& sought, bool ignoreCase) {
  if (i + sought.size() > text.size()) return false;
  for (size_t k = 0; k < sought.size();) {
    const unsigned char t = At(text, i + k);
    if (t >= 0x80) {
      if (t != At(sought, k)) return false;
      if (k + 1 < sought.size() && At(text, i + k + 1) != At(sought, k + 1)) return false;
      k += 2;
    } else {
      if ((ignoreCase ? Fold(t) : t) != (ignoreCase ? Fold(At(sought, k)) : At(sought, k))) return false;
      ++k;
    }
  }
  return true;
}

// Gives 2 even for a lead byte that ends the text, so an index can land one past the end; the
// loops must therefore test with < and not with !=.
size_t Step(const std::string& text, size_t i) { return At(text, i) >= 0x80 ? 2 : 1; }

int ReferenceFind(const std::string& text, const std::string& sought, int start, bool ignoreCase) {
  if (start < 1) start = 1;
  // Must come before the test for an empty sought: in "abc" an empty sought gives 1 from start 3
  // but -1 from start 4.
  if (static_cast<size_t>(start) > text.size()) return -1;
  if (sought.empty()) return 1;
  for (size_t i = start - 1; i < text.size(); i += Step(text, i))
    if (EqualAt(text, i, sought, ignoreCase)) return static_cast<int>(i) + 1;
  return -1;
}

int ReferenceFindFromEnd(const std::string& text, const std::string& sought, bool ignoreCase) {
  if (text.empty()) return -1;
  if (sought.empty()) return 1;
  int last = -1;
  // Scans forward although the last match is wanted, because whether a byte begins a character
  // depends on the bytes before it. For "aa" in "aaaa", last becomes 1, 2 and then 3.
  for (size_t i = 0; i < text.size(); i += Step(text, i))
    if (EqualAt(text, i, sought, ignoreCase)) last = static_cast<int>(i) + 1;
  return last;
}

std::vector<std::string> ReferenceSplit(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  if (separator.empty()) return {text};
  size_t begin = 0;
  for (size_t i = 0; i < text.size();) {
    if (EqualAt(text, i, separator, false)) {
      parts.push_back(text.substr(begin, i - begin));
      i += separator.size();
      begin = i;
    } else {
      i += Step(text, i);
    }
  }
  // Drops an empty last part: after the final comma of "a,,b," begin is 5, the text's size, so the
  // result is "a", "" and "b".
  if (begin < text.size()) parts.push_back(text.substr(begin));
  return parts;
}

std::string ReferenceReplace(const std::string& text, const std::string& sought, const std::string& replacement,
                             bool matchCase) {
  if (text.empty() || sought.empty()) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (EqualAt(text, i, sought, !matchCase)) {
      out += replacement;
      i += sought.size();
    } else {
      const size_t n = std::min(Step(text, i), text.size() - i);
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

// TextBetween as the composition of the basic operations it is defined by.
std::string ReferenceBetween(const std::string& text, const std::string& startMarker, const std::string& endMarker,
                             bool ignoreCase, int form, bool fromEnd) {
  const int s = fromEnd ? ReferenceFindFromEnd(text, startMarker, ignoreCase)
                        : ReferenceFind(text, startMarker, 1, ignoreCase);
  // With no start marker s is -1 and the search still runs. For "xyz</b>" with "<b>" it starts at
  // 2 and finds 5 - 1 = 4, yet TextMid from -1 gives an empty piece, so forms 1 and 3 return the
  // end marker alone.
  const int e = ReferenceFind(text, endMarker, s + TextLength(startMarker), ignoreCase);
  const std::string piece = TextMid(text, s, e - s);
  const std::string middle = TextRight(piece, TextLength(piece) - TextLength(startMarker));
  switch (form) {
    case 1: return piece + endMarker;
    case 2: return piece;
    case 3: return middle + endMarker;
    default: return middle;
  }
}

std::string RandomText(std::mt19937& random, size_t maxLength) {
  // Letters in both cases, a separator and bytes that are lead bytes or look like second bytes.
  static const unsigned char kAlphabet[] = {'a', 'A', 'b', 'B', '-', 0xB0, 0xA1, 0x81, 0x41, 0x61};
  std::uniform_int_distribution<size_t> length(0, maxLength);
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 1);
  std::string s(length(random), ' ');
  for (char& c : s) c = static_cast<char>(kAlphabet[pick(random)]);
  return s;
}

TEST(TextSearch, AgreesWithCharacterByCharacterScan) {
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> start(-1, 34);
  // The remainders by 2, 3 and 5 choose case mode, direction and form independently, so their 30
  // combinations come up 1000 times each. Form 4 stands for the forms that act like 0.
  for (int round = 0; round < 30000; ++round) {
    const std::string text = RandomText(random, round % 5 == 0 ? 80 : 32);
    const std::string sought = RandomText(random, round % 7 == 0 ? 6 : 3);
    const bool ignoreCase = round % 2 == 1;
    const int from = start(random);
    SCOPED_TRACE(::testing::PrintToString(text) + " / " + ::testing::PrintToString(sought));
    ASSERT_EQ(FindText(text, sought, from, ignoreCase), ReferenceFind(text, sought, from, ignoreCase)) << from;
    ASSERT_EQ(FindTextFromEnd(text, sought, ignoreCase), ReferenceFindFromEnd(text, sought, ignoreCase));
    ASSERT_EQ(SplitText(text, sought), ReferenceSplit(text, sought));
    ASSERT_EQ(ReplaceSubtext(text, sought, "<>", !ignoreCase), ReferenceReplace(text, sought, "<>", !ignoreCase));
    const std::string endMarker = RandomText(random, 2);
    const int form = round % 5;
    const bool fromEnd = round % 3 == 0;
    ASSERT_EQ(TextBetween(text, sought, endMarker, ignoreCase, form, fromEnd),
              ReferenceBetween(text, sought, endMarker, ignoreCase, form, fromEnd))
        << ::testing::PrintToString(endMarker) << " form " << form;
  }
}

}  // namespace
}  // namespace moque
