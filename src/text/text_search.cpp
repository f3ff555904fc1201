// The searching operations: FindText, FindTextFromEnd, SplitText, ReplaceSubtext.
#include <algorithm>
#include <cstring>

#include "text/char_scan.h"
#include "text/text_ops.h"

namespace moque {
namespace detail {

CharMatcher::CharMatcher(const std::string& text, const std::string& sought, bool ignoreCase)
    : text_(reinterpret_cast<const unsigned char*>(text.data())),
      length_(text.size()),
      sought_(reinterpret_cast<const unsigned char*>(sought.data())),
      soughtLength_(sought.size()),
      fold_(false) {
  if (!ignoreCase) return;
  // Folding matters only when the sought text holds a letter; anchor the scan on a byte that
  // must match exactly, or on the first letter in either case when there is none.
  bool hasLetter = false;
  bool anchored = false;
  for (size_t k = 0; k < soughtLength_; ++k) {
    if (IsAsciiLetter(sought_[k])) {
      hasLetter = true;
    } else if (!anchored) {
      anchor_ = k;
      anchored = true;
    }
  }
  fold_ = hasLetter;
  if (fold_ && !anchored) {
    anchor_ = 0;
    anchorIsLetter_ = true;
  }
}

size_t CharMatcher::Candidate(size_t from) {
  if (soughtLength_ == 0 || from >= length_ || length_ - from < soughtLength_) return npos;
  const size_t last = length_ - soughtLength_;  // last offset where a match fits
  if (!fold_) {
    const void* hit = memmem(text_ + from, length_ - from, sought_, soughtLength_);
    return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - text_) : npos;
  }
  if (!anchorIsLetter_) {
    const unsigned char* hit = static_cast<const unsigned char*>(
        std::memchr(text_ + from + anchor_, sought_[anchor_], last - from + 1));
    return hit ? static_cast<size_t>(hit - text_) - anchor_ : npos;
  }
  const unsigned char lower = FoldAscii(sought_[0]);
  const unsigned char upper = lower - 0x20;
  auto refresh = [&](size_t& hit, bool& valid, unsigned char byte) {
    if (valid && (hit == npos || hit >= from)) return;
    const void* p = std::memchr(text_ + from, byte, length_ - from);
    hit = p ? static_cast<size_t>(static_cast<const unsigned char*>(p) - text_) : npos;
    valid = true;
  };
  refresh(lowerHit_, lowerValid_, lower);
  refresh(upperHit_, upperValid_, upper);
  const size_t hit = std::min(lowerHit_, upperHit_);
  return hit <= last ? hit : npos;
}

// `known` starts a character and known <= pos. A byte below 0x80 always ends a character
// (a one-byte one or the second byte of a pair), so the byte after the last such byte
// starts one, and from there on bytes of 0x80 and above pair up.
bool CharMatcher::StartsCharacter(size_t known, size_t pos) const {
  size_t base = pos;
  while (base > known && IsLeadByte(text_[base - 1])) --base;
  return (pos - base) % 2 == 0;
}

bool CharMatcher::FoldedMatchAt(size_t pos) const {
  const unsigned char* t = text_ + pos;
  size_t k = 0;
  while (k < soughtLength_) {
    if (IsLeadByte(t[k])) {
      // Both bytes of a two-byte character compare exactly.
      if (t[k] != sought_[k]) return false;
      if (k + 1 < soughtLength_ && t[k + 1] != sought_[k + 1]) return false;
      k += 2;
    } else {
      if (FoldAscii(t[k]) != FoldAscii(sought_[k])) return false;
      ++k;
    }
  }
  return true;
}

size_t CharMatcher::Next(size_t from) {
  size_t known = from;
  size_t pos = from;
  for (;;) {
    const size_t c = Candidate(pos);
    if (c == npos) return npos;
    if (StartsCharacter(known, c)) {
      if (!fold_ || FoldedMatchAt(c)) return c;
      known = c;
    } else {
      known = c + 1;  // c is the second byte of a pair
    }
    pos = c + 1;
  }
}

}  // namespace detail

using detail::CharMatcher;

int FindText(const std::string& text, const std::string& sought, int start, bool ignoreCase) {
  if (start < 1) start = 1;
  if (static_cast<size_t>(start) > text.size()) return -1;
  if (sought.empty()) return 1;
  CharMatcher matcher(text, sought, ignoreCase);
  const size_t hit = matcher.Next(static_cast<size_t>(start) - 1);
  return hit == CharMatcher::npos ? -1 : static_cast<int>(hit) + 1;
}

int FindTextFromEnd(const std::string& text, const std::string& sought, bool ignoreCase) {
  if (text.empty()) return -1;
  if (sought.empty()) return 1;
  CharMatcher matcher(text, sought, ignoreCase);
  size_t last = CharMatcher::npos;
  size_t pos = 0;
  // Occurrences may overlap: resume at the character after each hit.
  for (size_t hit; (hit = matcher.Next(pos)) != CharMatcher::npos;) {
    last = hit;
    pos = hit + (detail::IsLeadByte(static_cast<unsigned char>(text[hit])) ? 2 : 1);
  }
  return last == CharMatcher::npos ? -1 : static_cast<int>(last) + 1;
}

std::vector<std::string> SplitText(const std::string& text, const std::string& separator, int maxCount) {
  std::vector<std::string> parts;
  if (text.empty() || maxCount == 0) return parts;
  const size_t limit = maxCount < 0 ? CharMatcher::npos : static_cast<size_t>(maxCount);
  if (separator.empty()) {
    parts.push_back(text);
    return parts;
  }
  // Element bounds first, then the elements in one exactly sized array: no string is moved.
  std::vector<std::pair<size_t, size_t>> bounds;
  CharMatcher matcher(text, separator, false);
  size_t pos = 0;
  for (size_t hit; bounds.size() < limit && (hit = matcher.Next(pos)) != CharMatcher::npos;) {
    bounds.emplace_back(pos, hit - pos);
    pos = hit + separator.size();
  }
  // The rest is dropped after the n-th separator and never makes an empty last element.
  if (bounds.size() < limit && pos < text.size()) bounds.emplace_back(pos, text.size() - pos);
  parts.reserve(bounds.size());
  for (const auto& [begin, length] : bounds) parts.emplace_back(text, begin, length);
  return parts;
}

std::string ReplaceSubtext(const std::string& text, const std::string& sought, const std::string& replacement,
                           bool matchCase) {
  if (text.empty() || sought.empty()) return text;
  CharMatcher matcher(text, sought, !matchCase);
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = matcher.Next(pos)) != CharMatcher::npos;) {
    if (out.empty()) out.reserve(text.size());
    out.append(text, pos, hit - pos);
    out += replacement;
    pos = hit + sought.size();
  }
  if (pos == 0) return text;
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace moque
