#include "download/internal/picture_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>

#include "html/web_address.h"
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

namespace {

// The last part of the path, and where its extension begins (its size when it has none).
std::pair<std::string, size_t> PathNameAndExtension(const std::string& address) {
  std::string name = LastPathPart(address);
  const size_t dot = name.rfind('.');
  const bool extension = dot != std::string::npos && name.size() - dot >= 2 && name.size() - dot <= 6 &&
                         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(),
                                     [](unsigned char c) { return std::isalnum(c) != 0; });
  const size_t at = extension ? dot : name.size();
  return {std::move(name), at};
}

}  // namespace

std::string PathExtension(const std::string& address) {
  const auto [name, at] = PathNameAndExtension(address);
  return name.substr(at);
}

int HighestSequenceNumber(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  const std::string head = GbkToUtf8(prefix), tail = GbkToUtf8(suffix);
  int highest = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) continue;
    size_t pos = head.size();
    const size_t digitsAt = pos;
    while (pos < name.size() && std::isdigit(static_cast<unsigned char>(name[pos]))) ++pos;
    if (pos - digitsAt < 5 || pos - digitsAt > 9) continue;
    const int number = std::stoi(name.substr(digitsAt, pos - digitsAt));
    // Rename tails ("-0001") of a name that was taken.
    while (pos + 5 <= name.size() && name[pos] == '-' &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
                       name.begin() + static_cast<std::ptrdiff_t>(pos) + 5,
                       [](unsigned char c) { return std::isdigit(c) != 0; }))
      pos += 5;
    if (name.compare(pos, tail.size(), tail) != 0) continue;
    pos += tail.size();
    // What is left is the extension: the address's last four bytes, or its path's extension.
    const std::string rest = name.substr(pos);
    if (rest.size() > 6 || rest.find('.', 1) != std::string::npos) continue;
    highest = std::max(highest, number);
  }
  return highest;
}

std::string PictureBaseName(NameMode nameMode, int row, const std::string& address, const std::string& title,
                            bool fromPath) {
  switch (nameMode) {
    case NameMode::Sequence: {
      // Five digits at least; from 100,000 on the number takes as many as it needs, so no
      // two pictures of an album share a name.
      const std::string number = std::to_string(static_cast<long long>(row) + 1);
      return number.size() >= 5 ? number : std::string(5 - number.size(), '0') + number;
    }
    case NameMode::FileName: {
      if (fromPath) {
        const auto [name, at] = PathNameAndExtension(address);
        // Leading dots would hide the file; a name of dots alone keeps the sequence number.
        const std::string base = SanitizeFileName(Utf8ToGbk(name.substr(0, at)));
        const size_t shown = base.find_first_not_of(". ");
        if (shown == std::string::npos) return PictureBaseName(NameMode::Sequence, row, address, title);
        return base.substr(shown);
      }
      const size_t slash = address.rfind('/');
      const std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
      // The address's last four bytes are the extension; a shorter name leaves nothing.
      return name.size() <= 4 ? std::string() : name.substr(0, name.size() - 4);
    }
    case NameMode::Title: {
      // A title that cleans to nothing (or to dots alone) would give a hidden ".jpg": the
      // picture keeps its sequence name instead.
      std::string name = SanitizeFileName(title);
      // A title that is the file's own name ("a.jpg", where a page gave no other) would get
      // its extension twice.
      const std::string extension = fromPath ? PathExtension(address) : PictureExtension(address);
      if (!extension.empty() && name.size() >= extension.size() &&
          ToLowerText(name.substr(name.size() - extension.size())) == ToLowerText(extension))
        name = SanitizeFileName(name.substr(0, name.size() - extension.size()));
      if (name.find_first_not_of(". ") == std::string::npos) return PictureBaseName(NameMode::Sequence, row, address, title);
      return name;
    }
    case NameMode::None:
      break;
  }
  return {};
}

std::string NamePart(const std::string& text) {
  std::string part;
  for (size_t pos = 0; pos < text.size();) {
    // The second byte of a GBK pair may be 0x5C: the pair is a character, not a separator.
    const size_t length = CharLength(text, pos);
    const char c = text[pos];
    if (length == 2 || (c != '/' && c != '\\' && !IsControlByte(static_cast<unsigned char>(c))))
      part.append(text, pos, length);
    pos += length;
  }
  return part;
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

  // The tails and the extension stay whole; the prefix, base and suffix are cut from the
  // longest down, so a long prefix never eats the sequence number and a long title keeps a
  // short prefix and suffix.
  const size_t fixed = Utf8Size(tails + extension);
  const size_t room = fixed >= kMaxNameBytes ? 0 : kMaxNameBytes - fixed;
  const std::string parts[] = {prefix, base, suffix};
  auto cutTo = [&](size_t limit) {
    std::string out[3];
    size_t used = 0;
    for (int i = 0; i < 3; ++i) {
      out[i] = CutToUtf8Bytes(parts[i], limit);
      used += Utf8Size(out[i]);
    }
    return std::make_pair(used, out[0] + out[1] + tails + out[2] + extension);
  };
  size_t low = 0, high = kMaxNameBytes;  // the largest limit whose parts fit
  while (low < high) {
    const size_t middle = (low + high + 1) / 2;
    if (cutTo(middle).first <= room) low = middle;
    else high = middle - 1;
  }
  return cutTo(low).second;
}

}  // namespace moque::download
