/*
 * Works out from address text alone which addresses are sizes of one picture, and which is the
 * largest. Cut splits an address, then BareFolder and BareStem strip the words and dimensions that
 * mark a size and report a rank for them. The key is made of what is left, the rank of what was
 * stripped, so both rest on the same tables. MergePictureSizes groups pictures by key and keeps
 * the best of each group. WordPressOriginal stands apart: it rewrites an address, taking off only
 * dimensions and resizing queries, not the marks in the tables.
 */
#include "html/picture_sizes.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "html/web_address.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string Lower(std::string text) { return LowerAscii(std::move(text)); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// scheme://host, the folder (with its last slash), the file's stem, its extension, the query.
struct Pieces {
  std::string origin, folder, stem, extension, query;
};

Pieces Cut(const std::string& address) {
  Pieces pieces;
  const size_t scheme = address.find("://");
  const size_t pathStart = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  const size_t queryStart = address.find('?', pathStart == std::string::npos ? 0 : pathStart);
  pieces.origin = address.substr(0, pathStart == std::string::npos ? std::min(queryStart, address.size()) : pathStart);
  if (pathStart == std::string::npos) return pieces;
  const std::string path = address.substr(pathStart, queryStart == std::string::npos ? std::string::npos : queryStart - pathStart);
  if (queryStart != std::string::npos) pieces.query = address.substr(queryStart + 1);
  const size_t slash = path.rfind('/');
  pieces.folder = path.substr(0, slash + 1);
  const std::string file = path.substr(slash + 1);
  const size_t dot = file.rfind('.');
  pieces.stem = dot == std::string::npos ? file : file.substr(0, dot);
  pieces.extension = dot == std::string::npos ? "" : Lower(file.substr(dot + 1));
  if (pieces.extension == "jpeg") pieces.extension = "jpg";
  return pieces;
}

// Query parameters that only ask for a size or a quality of the same picture.
bool OnlyResizes(const std::string& query) {
  // No query asks for no size: true here would make PictureSizeRank cap every address without a
  // query at 35.
  if (query.empty()) return false;
  // The bound includes query.size(), so a trailing "&" yields one more, empty name, which is
  // unknown: "w=300&" does not count as resizing.
  for (size_t start = 0; start <= query.size();) {
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string pair = query.substr(start, end - start);
    start = end + 1;
    const std::string name = Lower(pair.substr(0, pair.find('=')));
    bool known = false;
    for (const char* size : {"w", "h", "width", "height", "fit", "resize", "size", "quality", "q", "strip", "crop",
                             "zoom", "ssl", "format", "fm", "auto", "dpr", "lossy"})
      known = known || name == size;
    if (!known) return false;
  }
  return true;
}

// The text must be lower case, as it is compared with lower-cased names; ranks matter only
// relative to one another.
struct Mark {
  const char* text;
  int rank;
};
constexpr Mark kPrefixes[] = {{"thumbnail_", 10}, {"thumbnail-", 10}, {"thumb_", 10}, {"thumb-", 10},
                              {"tn_", 10},        {"small_", 20},     {"medium_", 40}, {"large_", 60}};
constexpr Mark kSuffixes[] = {{"_thumbnail", 10}, {"-thumbnail", 10}, {"_thumb", 10}, {"-thumb", 10},
                              {"_small", 20},     {"-small", 20},     {"_medium", 40}, {"-medium", 40},
                              {"_large", 60},     {"-large", 60},     {"_t", 10},      {"_s", 20},
                              {"_m", 40},         {"_b", 60},         {"@2x", 70}};
constexpr Mark kFolders[] = {{"thumbs", 10},   {"thumb", 10},    {"thumbnails", 10}, {"thumbnail", 10},
                             {"_thumbs", 10},  {".thumbs", 10},  {".llgal", 10},     {"blurs", 5},
                             {"small", 20},    {"slides", 40},   {"slide", 40},      {"medium", 40},
                             {"preview", 40},  {"previews", 40}, {"web", 40},        {"scaled", 40},
                             {"resized", 40},  {"imgs", 45},     {"large", 60},      {"big", 60},
                             {"full", 90},     {"fullsize", 90}, {"original", 90},   {"originals", 90},
                             {"orig", 90},     {"files", 90}};
// Above every prefix and suffix mark and above the 75 that dimensions can reach, but below the
// folders ranked 90.
constexpr int kUnmarked = 80;

// The text must be longer than the ending, so a stem that is nothing but "_t" does not become
// empty.
bool EndsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() > n && text.compare(text.size() - n, n, end) == 0;
}

// A "-300x200" or "_1024x768" at the stem's end: its length, 0 when none; area gets W×H.
size_t DimensionSuffix(const std::string& stem, long long* area) {
  // Scans backwards: in "a-300x200" it passes 200, the x at index 5, then 300, and meets the dash
  // at index 1. The area is 60000 and the length returned 9 - 1 = 8.
  size_t i = stem.size();
  size_t heightDigits = 0;
  while (i > 0 && IsDigit(stem[i - 1])) --i, ++heightDigits;
  // Five digits at most keep std::stoll and the product in range: 99999 × 99999 is below 10^10.
  if (heightDigits == 0 || heightDigits > 5 || i == 0 || (stem[i - 1] != 'x' && stem[i - 1] != 'X')) return 0;
  const size_t x = --i;
  size_t widthDigits = 0;
  while (i > 0 && IsDigit(stem[i - 1])) --i, ++widthDigits;
  if (widthDigits == 0 || widthDigits > 5 || i == 0 || (stem[i - 1] != '-' && stem[i - 1] != '_')) return 0;
  if (area) *area = std::stoll(stem.substr(i, x - i)) * std::stoll(stem.substr(x + 1));
  return stem.size() - (i - 1);
}

// The stem without its marks of size; rank gets the lowest the marks say (kUnmarked when none).
std::string BareStem(std::string stem, int* rank) {
  *rank = kUnmarked;
  // Marks are sought in a lower-case copy while stem itself is cut, so the rest keeps its case:
  // "Thumb_A" becomes "A".
  const std::string lower = Lower(stem);
  for (const Mark& mark : kPrefixes) {
    if (lower.size() > std::strlen(mark.text) && lower.rfind(mark.text, 0) == 0) {
      stem.erase(0, std::strlen(mark.text));
      *rank = std::min(*rank, mark.rank);
      break;
    }
  }
  long long area = 0;
  if (const size_t suffix = DimensionSuffix(stem, &area)) {
    // The rank is 30 plus one per 100000 pixels, with at most 45 added: 300x200 gives 30, 1024x768
    // gives 37, and 4.5 million pixels or more give 75.
    stem.resize(stem.size() - suffix);
    *rank = std::min<long long>(*rank, 30 + std::min<long long>(area / 100000, 45));
    // Suffix words are not tried after dimensions: "a_small-300x200" becomes "a_small".
    return stem;
  }
  const std::string rest = Lower(stem);
  for (const Mark& mark : kSuffixes) {
    if (EndsWith(rest, mark.text)) {
      stem.resize(stem.size() - std::strlen(mark.text));
      *rank = std::min(*rank, mark.rank);
      break;
    }
  }
  return stem;
}

// The folder without a last part that names a size; its rank (kUnmarked when none).
std::string BareFolder(const std::string& folder, int* rank) {
  *rank = kUnmarked;
  if (folder.size() < 2) return folder;
  // Starting at size - 2 skips the closing slash: in "/a/thumbs/" the slash found is at 2, the
  // part is "thumbs" and "/a/" is returned. A size word further up, as in "/thumbs/b/", stays.
  const size_t start = folder.rfind('/', folder.size() - 2);
  if (start == std::string::npos) return folder;
  const std::string last = Lower(folder.substr(start + 1, folder.size() - start - 2));
  for (const Mark& mark : kFolders)
    if (last == mark.text) {
      *rank = mark.rank;
      return folder.substr(0, start + 1);
    }
  return folder;
}

}  // namespace

std::string PictureSizeKey(const std::string& address) {
  const Pieces pieces = Cut(address);
  int rank = 0;
  std::string key = Lower(pieces.origin) + BareFolder(pieces.folder, &rank) + BareStem(pieces.stem, &rank) + "." +
                    pieces.extension;
  // Another parameter may be what selects the picture, so such a query joins the key whole:
  // "?id=7" and "?id=7&w=300" make two keys.
  if (!pieces.query.empty() && !OnlyResizes(pieces.query)) key += "?" + pieces.query;
  return key;
}

int PictureSizeRank(const std::string& address) {
  const Pieces pieces = Cut(address);
  int folderRank = 0, stemRank = 0;
  BareFolder(pieces.folder, &folderRank);
  BareStem(pieces.stem, &stemRank);
  int rank = std::min(folderRank, stemRank);
  // A folder of originals says more than a file name without marks.
  if (stemRank == kUnmarked && folderRank > kUnmarked) rank = folderRank;
  // A resized copy of an original is no original: "/full/a.jpg" ranks 90, but "/full/a.jpg?w=300"
  // only 35.
  if (OnlyResizes(pieces.query)) rank = std::min(rank, 35);
  return rank;
}

std::string WordPressOriginal(const std::string& address) {
  const std::string host = HostOf(address);
  const bool photon = host.size() == 9 && host[0] == 'i' && IsDigit(host[1]) && host.compare(2, 7, ".wp.com") == 0;
  if (!photon && address.find("/wp-content/uploads/") == std::string::npos) return address;
  Pieces pieces = Cut(address);
  if (DimensionSuffix(pieces.stem, nullptr) == 0 && !OnlyResizes(pieces.query)) return address;
  std::string stem = pieces.stem;
  if (const size_t suffix = DimensionSuffix(stem, nullptr)) stem.resize(stem.size() - suffix);
  // The extension as written: the original's name keeps its case.
  const size_t queryStart = address.find('?', pieces.origin.size());
  const std::string path = address.substr(pieces.origin.size(), queryStart == std::string::npos ? std::string::npos
                                                                                                : queryStart - pieces.origin.size());
  const size_t dot = path.rfind('.');
  // A slash after the last dot means the dot is in a folder's name, as in "/v1.2/a", and the file
  // has no extension.
  const std::string extension = dot == std::string::npos || path.find('/', dot) != std::string::npos ? "" : path.substr(dot);
  std::string original = pieces.origin + pieces.folder + stem + extension;
  if (!pieces.query.empty() && !OnlyResizes(pieces.query)) original += "?" + pieces.query;
  return original;
}

void MergePictureSizes(std::vector<WebPicture>& pictures) {
  std::vector<WebPicture> merged;
  std::unordered_map<std::string, size_t> byKey;
  for (WebPicture& picture : pictures) {
    // emplace leaves an existing entry alone, so merged.size() is stored only for a new key, as
    // the index push_back then fills. Indexes stay valid while merged grows; pointers would not.
    auto [it, fresh] = byKey.emplace(PictureSizeKey(picture.address), merged.size());
    if (fresh) {
      merged.push_back(std::move(picture));
      continue;
    }
    WebPicture& kept = merged[it->second];
    // When just one of the two is flagged as the original, the flag decides whatever the ranks;
    // otherwise the rank must be strictly higher, so a tie keeps the first.
    const bool larger = picture.original != kept.original
                            ? picture.original
                            : PictureSizeRank(picture.address) > PictureSizeRank(kept.address);
    if (!larger) continue;
    // A title that was only the smaller file's name gives way to the larger one's.
    if (kept.title == Utf8ToGbkOmitting(LastPathPart(kept.address))) kept.title = picture.title;
    // Must come after the title test, which still needs the smaller file's address.
    kept.address = std::move(picture.address);
    kept.original = picture.original;
  }
  pictures = std::move(merged);
}

}  // namespace moque
