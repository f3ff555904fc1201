#include "download/picture_names.h"

#include <string>

#include "text/text_ops.h"

namespace moque::download {
namespace {

bool IsControlByte(unsigned char b) { return b < 0x20 || b == 0x7F; }

// Bytes of the character that starts at pos: a byte of 0x80 or above leads a pair.
size_t CharLength(const std::string& text, size_t pos) {
  return (static_cast<unsigned char>(text[pos]) >= 0x80 && pos + 1 < text.size()) ? 2 : 1;
}

size_t Utf8Size(const std::string& gbk) { return GbkToUtf8(gbk).size(); }

// A folder named "." or ".." would not be a folder of its own.
std::string OwnFolderName(std::string name) {
  if (name == "." || name == "..") name = name == "." ? "_." : "_..";
  return CutToUtf8Bytes(name, kMaxNameBytes);
}

}  // namespace

std::string CutToUtf8Bytes(const std::string& gbk, size_t maxBytes) {
  if (Utf8Size(gbk) <= maxBytes) return gbk;
  size_t used = 0;
  size_t pos = 0;
  while (pos < gbk.size()) {
    const size_t length = CharLength(gbk, pos);
    const size_t bytes = Utf8Size(gbk.substr(pos, length));
    if (used + bytes > maxBytes) break;
    used += bytes;
    pos += length;
  }
  return gbk.substr(0, pos);
}

std::string PictureExtension(const std::string& address) {
  const std::string last = address.size() > 4 ? address.substr(address.size() - 4) : address;
  std::string extension;
  for (char c : last) {
    if (c == '/' || c == '\\' || IsControlByte(static_cast<unsigned char>(c))) continue;
    extension += c;
  }
  return extension;
}

std::string PictureBaseName(int nameMode, int row, const std::string& address, const std::string& title) {
  switch (nameMode) {
    case 0: {
      const std::string number = "00000" + std::to_string(row + 1);
      return number.substr(number.size() - 5);
    }
    case 1: {
      const size_t slash = address.rfind('/');
      const std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
      // The address's last four bytes are the extension; a shorter name leaves nothing.
      return name.size() <= 4 ? std::string() : name.substr(0, name.size() - 4);
    }
    case 2:
      return SanitizeFileName(title);
    default:
      return {};
  }
}

std::string RenameTail(int n) {
  const std::string digits = std::string("0000") + std::to_string(n);
  return std::string("-") + digits.substr(digits.size() - 4);
}

std::string PictureDirectory(const std::string& saveFolder, const std::string& user, const std::string& album) {
  std::string directory = saveFolder;
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory + OwnFolderName(user) + "/" + OwnFolderName(album) + "/";
}

std::string PictureFileName(const std::string& prefix, const std::string& base, const std::string& tails,
                            const std::string& suffix, const std::string& extension) {
  std::string name = prefix + base + tails + suffix + extension;
  if (name == "." || name == "..") return "_" + name;
  if (Utf8Size(name) <= kMaxNameBytes) return name;

  // Room left for one part once the others are in.
  auto room = [](const std::string& others) {
    const size_t used = Utf8Size(others);
    return used >= kMaxNameBytes ? size_t{0} : kMaxNameBytes - used;
  };
  std::string p = prefix, b = base, s = suffix;
  b = CutToUtf8Bytes(b, room(p + tails + s + extension));
  if (Utf8Size(p + b + tails + s + extension) > kMaxNameBytes) p = CutToUtf8Bytes(p, room(b + tails + s + extension));
  if (Utf8Size(p + b + tails + s + extension) > kMaxNameBytes) s = CutToUtf8Bytes(s, room(p + b + tails + extension));
  return p + b + tails + s + extension;
}

}  // namespace moque::download
