/*
 * Turns the text of --kind and --albums into values the commands can use, and supplies the kind
 * texts for the help. Album lists are parsed without knowing how many albums exist;
 * FirstOutOfRange compares the result with the real count afterwards.
 */
#include "selection.h"

#include <cctype>
#include <climits>

#include "sources/source_table.h"

namespace moque::cli {

namespace {

std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// A positive decimal number without sign; 0 when it is not one (or too large).
int PositiveNumber(const std::string& text) {
  // At most nine digits are taken, so the largest value is 999999999, which fits a 32-bit int and
  // can't overflow the sum below.
  if (text.empty() || text.size() > 9) return 0;
  int value = 0;
  for (unsigned char c : text) {
    if (!std::isdigit(c)) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

int ParseKind(const std::string& text) { return ParseKind(text, BuiltInSources()); }

// The index is compared as text, so "3" is an index but "03" is looked up as a key. An index wins
// over a key of the same digits: "163" reaches the key lookup only while the list has fewer than
// 164 entries.
int ParseKind(const std::string& text, const SourceList& kinds) {
  for (int i = 0; i < static_cast<int>(kinds.size()); ++i)
    if (text == std::to_string(i)) return i;
  return KindIndexOfKey(kinds, text);
}

std::string KindRange() { return "0-" + std::to_string(BuiltInSources().size() - 1); }

std::string KindChoices() {
  std::string choices = KindRange() + " or one of";
  for (const SourceDescriptor& kind : BuiltInSources()) choices += " " + kind.key;
  return choices;
}

// For "1,3-5" the pieces are "1" and "3-5", which insert 1, then 3, 4 and 5. An empty piece, as in
// "1,,3" or "1,", gives 0 and fails the whole list. After a failure the selection may still hold
// numbers from earlier pieces, so use it only when true is returned.
bool ParseAlbumList(const std::string& text, AlbumSelection* selection, std::string* error) {
  *selection = {};
  if (Trim(text) == "all") {
    selection->all = true;
    return true;
  }
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string piece = Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // The split is at the first dash, so "1-2-3" leaves "2-3" as the end, which isn't a number and
    // is refused.
    const size_t dash = piece.find('-');
    int first = 0, last = 0;
    if (dash == std::string::npos) {
      first = last = PositiveNumber(piece);
    } else {
      first = PositiveNumber(Trim(piece.substr(0, dash)));
      last = PositiveNumber(Trim(piece.substr(dash + 1)));
    }
    if (first <= 0 || last <= 0 || last < first || last - first > 1000000) {
      *error = "bad album list \"" + text + "\": use \"all\" or numbers from 1 and ranges, e.g. 1,3-5";
      return false;
    }
    for (int n = first; n <= last; ++n) selection->numbers.insert(n);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// 0 can mean "all in range" because ParseAlbumList never stores a number below 1.
int FirstOutOfRange(const AlbumSelection& selection, int count) {
  if (selection.all) return 0;
  for (int n : selection.numbers)
    if (n > count) return n;
  return 0;
}

}  // namespace moque::cli
