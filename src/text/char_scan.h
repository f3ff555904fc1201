// Searching GBK texts: a match may begin only where a character begins. A byte of 0x80 or
// above is the lead byte of a two-byte character, so its next byte can never start a match.
#pragma once
#include <cstddef>
#include <string>

namespace moque::detail {

inline bool IsLeadByte(unsigned char b) { return b >= 0x80; }
inline bool IsAsciiLetter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
inline unsigned char FoldAscii(unsigned char b) { return (b >= 'A' && b <= 'Z') ? b + 0x20 : b; }

// Finds successive occurrences of one sought text in one text. Candidates come from a
// memchr-like block scan for the sought text's first and last byte at once (two bytes keep
// false hits rare where memchr on one byte stops at every "<" of a page). Whether a candidate
// starts a character is settled by looking back only as far as the last byte already known to
// start one, so a whole scan stays linear.
class CharMatcher {
 public:
  static constexpr size_t npos = std::string::npos;

  CharMatcher(const std::string& text, const std::string& sought, bool ignoreCase);

  // First occurrence at a character start at or after byte offset `from`, which must itself
  // be a character start. npos when there is none.
  size_t Next(size_t from) const;

 private:
  size_t Candidate(size_t from) const;
  size_t EdgeCandidate(size_t from) const;
  bool StartsCharacter(size_t known, size_t pos) const;
  bool FoldedMatchAt(size_t pos) const;

  const unsigned char* text_;
  size_t length_;
  const unsigned char* sought_;
  size_t soughtLength_;
  bool fold_;  // ignore case and the sought text holds a letter
  // A text byte b matches the first (last) sought byte when (b | firstMask_) == first_.
  unsigned char first_ = 0, firstMask_ = 0, last_ = 0, lastMask_ = 0;
};

}  // namespace moque::detail
