// Helpers the page readers cut their pages with, and file-name cleaning.
#include <algorithm>

#include "text/text_ops.h"

namespace moque {

std::string TextBetween(const std::string& text, const std::string& startMarker, const std::string& endMarker,
                        bool ignoreCase, int form, bool fromEnd) {
  const int s = fromEnd ? FindTextFromEnd(text, startMarker, ignoreCase) : FindText(text, startMarker, 1, ignoreCase);
  // Without a start marker there is no need to scan the page for the end marker: the piece is
  // empty either way.
  const int e = s == -1 ? -1 : FindText(text, endMarker, s + TextLength(startMarker), ignoreCase);
  // piece = TextMid(text, s, e - s), kept as offsets so that only the result is built.
  size_t pieceBegin = 0, pieceLength = 0;
  if (s >= 1 && static_cast<size_t>(s) <= text.size() && e - s > 0) {
    pieceBegin = static_cast<size_t>(s) - 1;
    pieceLength = std::min(static_cast<size_t>(e - s), text.size() - pieceBegin);
  }
  const bool withEndMarker = form == 1 || form == 3;
  size_t begin = pieceBegin, length = pieceLength;  // forms 1 and 2: the whole piece
  if (form != 1 && form != 2) {
    // TextRight(piece, TextLength(piece) - TextLength(startMarker))
    const long long count = static_cast<long long>(pieceLength) - static_cast<long long>(startMarker.size());
    length = count <= 0 ? 0 : static_cast<size_t>(count);
    begin = pieceBegin + pieceLength - length;
  }
  std::string out;
  out.reserve(length + (withEndMarker ? endMarker.size() : 0));
  out.append(text, begin, length);
  if (withEndMarker) out += endMarker;
  return out;
}

std::string StripLineBreaks(const std::string& text) {
  std::string out = ReplaceSubtext(text, "\t", "", true);
  out = ReplaceSubtext(out, "\n", "", true);
  return ReplaceSubtext(out, "\r", "", true);
}

std::string SanitizeFileName(const std::string& name) {
  static const char* const kRemoved[] = {"/", "\\", "|", "<", ">", "*", "\"", "?", ":"};
  std::string out;
  out.reserve(name.size());
  // No control character belongs in a name: it would reach terminals and file managers
  // (and a zero byte would end the name early). None can be the second byte of a GBK pair.
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) out += c;
  }
  for (const char* removed : kRemoved) out = ReplaceSubtext(out, removed, "", true);
  out = TrimSpaces(out);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace moque
