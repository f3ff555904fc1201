// Helpers the page readers cut their pages with, and file-name cleaning.
#include "text/text_ops.h"

namespace moque {

std::string TextBetween(const std::string& text, const std::string& startMarker, const std::string& endMarker,
                        bool ignoreCase, int form, bool fromEnd) {
  const int s = fromEnd ? FindTextFromEnd(text, startMarker, ignoreCase) : FindText(text, startMarker, 1, ignoreCase);
  // A missing marker leaves the piece empty through TextMid's bounds; without a start marker
  // there is no need to scan the page for the end marker.
  const int e = s == -1 ? -1 : FindText(text, endMarker, s + TextLength(startMarker), ignoreCase);
  const std::string piece = TextMid(text, s, e - s);
  switch (form) {
    case 1:
      return piece + endMarker;
    case 2:
      return piece;
    case 3:
      return TextRight(piece, TextLength(piece) - TextLength(startMarker)) + endMarker;
    default:
      return TextRight(piece, TextLength(piece) - TextLength(startMarker));
  }
}

std::string StripLineBreaks(const std::string& text) {
  std::string out = ReplaceSubtext(text, "\t", "", true);
  out = ReplaceSubtext(out, "\n", "", true);
  return ReplaceSubtext(out, "\r", "", true);
}

std::string SanitizeFileName(const std::string& name) {
  static const char* const kRemoved[] = {"/", "\\", "|", "<", ">", "*", "\"", "?", ":", "\r", "\n"};
  std::string out = name;
  for (const char* removed : kRemoved) out = ReplaceSubtext(out, removed, "", true);
  out = TrimSpaces(out);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace moque
