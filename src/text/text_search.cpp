// The searching operations: FindText, FindTextFromEnd, SplitText, ReplaceSubtext.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
  if (soughtLength_ == 0) return;
  // Folding matters only when the sought text holds a letter.
  if (ignoreCase) {
    for (size_t k = 0; k < soughtLength_; ++k) fold_ = fold_ || IsAsciiLetter(sought_[k]);
  }
  auto pattern = [this](unsigned char b, unsigned char& value, unsigned char& mask) {
    mask = fold_ && IsAsciiLetter(b) ? 0x20 : 0;
    value = b | mask;
  };
  pattern(sought_[0], first_, firstMask_);
  pattern(sought_[soughtLength_ - 1], last_, lastMask_);
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;

// The high bit of every zero byte of v, and only of those.
inline uint64_t ZeroBytes(uint64_t v) { return ~(((v & ~kHigh) + ~kHigh) | v | ~kHigh); }

inline uint64_t Load(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline size_t FirstFlaggedByte(uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<size_t>(std::countr_zero(flags)) / 8;
  return static_cast<size_t>(std::countl_zero(flags)) / 8;
}

}  // namespace

// The first offset at or after `from` whose first and last byte match (case folded when case
// is ignored), sixteen or eight offsets per step.
size_t CharMatcher::EdgeCandidate(size_t from) const {
  const size_t lastStart = length_ - soughtLength_;
  const size_t tail = soughtLength_ - 1;
  const uint64_t firstMask = firstMask_ * kOnes, first = first_ * kOnes;
  const uint64_t lastMask = lastMask_ * kOnes, last = last_ * kOnes;
  size_t i = from;
#ifdef __SSE2__
  const __m128i firstMask16 = _mm_set1_epi8(static_cast<char>(firstMask_));
  const __m128i first16 = _mm_set1_epi8(static_cast<char>(first_));
  const __m128i lastMask16 = _mm_set1_epi8(static_cast<char>(lastMask_));
  const __m128i last16 = _mm_set1_epi8(static_cast<char>(last_));
  for (; i + 15 <= lastStart; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + i + tail));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstMask16), first16),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, lastMask16), last16));
    const unsigned flags = static_cast<unsigned>(_mm_movemask_epi8(both));
    if (flags) return i + static_cast<size_t>(std::countr_zero(flags));
  }
#endif
  for (; i + 7 <= lastStart; i += 8) {
    const uint64_t a = (Load(text_ + i) | firstMask) ^ first;
    const uint64_t b = (Load(text_ + i + tail) | lastMask) ^ last;
    const uint64_t both = ZeroBytes(a) & ZeroBytes(b);
    if (both) return i + FirstFlaggedByte(both);
  }
  for (; i <= lastStart; ++i) {
    if ((text_[i] | firstMask_) == first_ && (text_[i + tail] | lastMask_) == last_) return i;
  }
  return npos;
}

size_t CharMatcher::Candidate(size_t from) const {
  if (soughtLength_ == 0 || from >= length_ || length_ - from < soughtLength_) return npos;
  return EdgeCandidate(from);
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

size_t CharMatcher::Next(size_t from) const {
  size_t known = from;
  size_t pos = from;
  for (;;) {
    const size_t c = Candidate(pos);
    if (c == npos) return npos;
    if (StartsCharacter(known, c)) {
      if (fold_ ? FoldedMatchAt(c) : std::memcmp(text_ + c, sought_, soughtLength_) == 0) return c;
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

size_t CountSubtext(const std::string& text, const std::string& sought, bool matchCase) {
  if (text.empty() || sought.empty()) return 0;
  CharMatcher matcher(text, sought, !matchCase);
  size_t count = 0;
  for (size_t pos = 0, hit; (hit = matcher.Next(pos)) != CharMatcher::npos; pos = hit + sought.size()) ++count;
  return count;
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
