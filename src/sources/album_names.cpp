/*
 * Tries title, address segment and numbered fallback in turn; SanitizeFileName only tests the
 * candidates, and the chosen name is returned uncleaned.
 */
#include "sources/album_names.h"

#include "html/web_address.h"
#include "text/text_ops.h"

namespace moque {

std::string AlbumRowName(const std::string& name, const std::string& address, int number) {
  if (!SanitizeFileName(name).empty()) return name;
  const std::string last = LastPathPart(address);
  if (FitsGbk(last) && !SanitizeFileName(Utf8ToGbk(last)).empty()) return Utf8ToGbk(last);
  return "相册" + NumberToText(number);
}

}  // namespace moque
