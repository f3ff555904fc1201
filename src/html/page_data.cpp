/*
 * Finds picture lists in data: AddJsonNames picks the names of JSON files out of script text, and
 * PicturesOfJson parses one document and hands it to a Reader. Reader::Walk descends through
 * objects and arrays; TakeObject tries to read an object as one picture in several sizes, and Walk
 * enters the members only when that fails. Address filters and resolves what the texts name, and
 * Add drops repeated addresses. Keys are lower-cased before they are compared with the lists of
 * size names, which are all in lower case.
 */
#include "html/page_data.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_set>

#include "html/web_address.h"
#include "text/text_ops.h"

namespace moque {
namespace {

using json = nlohmann::json;

constexpr size_t kMaxPictures = 200000;
// Walk calls itself once per nesting level, so this bounds its stack use; the document itself is
// depth 0.
constexpr int kMaxDepth = 64;

std::string Lower(std::string text) { return LowerAscii(std::move(text)); }

bool OneOf(const std::string& key, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (key == name) return true;
  return false;
}

// Keys of the sizes that are never the picture worth saving.
bool NamesThumbnail(const std::string& key) {
  return OneOf(key, {"thumb", "thumbnail", "thumbnailurl", "thumbnail_url", "thumb_url", "thumburl", "blur", "icon",
                     "avatar", "placeholder", "tiny", "micro", "square", "logo"});
}

// Keys of the original.
bool NamesOriginal(const std::string& key) {
  return OneOf(key, {"original", "orig", "file", "full", "fullsize", "full_size", "download", "downloadurl",
                     "download_url", "contenturl", "raw", "master", "originalurl", "original_url", "url_o", "src_o"});
}

// How large a size the key names, for objects that give no dimensions.
int KeyRank(const std::string& key) {
  if (NamesOriginal(key)) return 100;
  if (key.find("large") != std::string::npos || key.find("big") != std::string::npos || key == "xl" || key == "hd") return 60;
  if (key.find("medium") != std::string::npos || key == "img" || key == "image" || key == "src" || key == "url" ||
      key == "slide" || key == "web")
    return 40;
  if (key.find("small") != std::string::npos || key == "preview") return 20;
  // An unfamiliar key ranks above a small size (20) and below a medium or plain one (40).
  return 30;
}

class Reader {
 public:
  explicit Reader(const std::string& base) : base_(base) {}

  // title: the title of the object around it, for sizes kept in an object of their own.
  void Walk(const json& value, const std::string& key, int depth, const std::string& title = "") {
    if (depth > kMaxDepth || pictures_.size() >= kMaxPictures) return;
    if (value.is_object()) {
      // A taken object is not entered, so its other sizes do not come out as pictures of their
      // own.
      if (TakeObject(value, title)) return;
      const std::string own = TitleOf(value);
      for (auto it = value.begin(); it != value.end(); ++it)
        Walk(it.value(), Lower(it.key()), depth + 1, own.empty() ? title : own);
    } else if (value.is_array()) {
      for (const json& element : value) {
        if (element.is_string() && !NamesThumbnail(key)) {
          const std::string address = Address(element.get_ref<const std::string&>(), key);
          if (!address.empty()) Add(address, "", NamesOriginal(key));
        } else {
          // The array's key goes along, so strings in nested arrays are still judged by it; the
          // outer title does not, so a list's title does not become the name of each picture in
          // it. Strings under a thumbnail key also land here and add nothing, since Walk acts on
          // objects and arrays only.
          Walk(element, key, depth + 1);
        }
      }
    }
  }

  // Moves the list out, so this is the last call on a Reader.
  std::vector<WebPicture> Take() { return std::move(pictures_); }

 private:
  struct Candidate {
    std::string address;
    bool original = false;
    long long area = 0;
    int rank = 0;
  };

  // The address a text names as a picture, resolved; "" when it names none.
  std::string Address(const std::string& text, const std::string& key) const {
    if (text.empty() || text.size() > 4096 || text.rfind("data:", 0) == 0) return "";
    std::string address = PercentEncodeAddress(ResolveAddress(base_, text));
    if (!IsWebAddress(address)) return "";
    if (IsPictureAddress(address)) return address;
    // An address without a picture's extension counts where its key says it is the original.
    return NamesOriginal(key) && (text.rfind("http", 0) == 0 || text[0] == '/') ? address : "";
  }

  static long long Area(const json& dimensions) {
    if (!dimensions.is_array() || dimensions.size() < 2 || !dimensions[0].is_number() || !dimensions[1].is_number())
      return 0;
    return static_cast<long long>(dimensions[0].get<double>()) * static_cast<long long>(dimensions[1].get<double>());
  }

  static long long AreaOf(const json& object) {
    if (!object.is_object()) return 0;
    auto number = [&](const char* name) -> long long {
      auto it = object.find(name);
      return it != object.end() && it->is_number() ? static_cast<long long>(it->get<double>()) : 0;
    };
    // "w" and "h" stand in when the long names are absent, zero or no number. If either side stays
    // 0 the area is 0, and the choice falls back to the key's rank.
    const long long width = number("width") ? number("width") : number("w");
    const long long height = number("height") ? number("height") : number("h");
    return width * height;
  }

  // One picture's sizes as an object's members: "img": ["imgs/a.jpg", [1200, 800]],
  // "file": "files/a.jpg", "large": {"url": ..., "width": ...}. False when it offers none.
  static std::string TitleOf(const json& object) {
    // The order is the preference: "title" wins over "name" when both are strings. A text over 512
    // bytes is passed over for the next key.
    for (const char* name : {"title", "caption", "name", "alt", "headline"}) {
      auto it = object.find(name);
      if (it != object.end() && it->is_string() && it->get_ref<const std::string&>().size() <= 512)
        return it->get<std::string>();
    }
    return "";
  }

  bool TakeObject(const json& object, const std::string& outerTitle) {
    std::vector<Candidate> candidates;
    bool thumbnailsOnly = false;
    for (auto it = object.begin(); it != object.end(); ++it) {
      const std::string key = Lower(it.key());
      const json& value = it.value();
      std::string address;
      long long area = 0;
      if (value.is_string()) {
        address = Address(value.get_ref<const std::string&>(), key);
        // The dimensions belong to the whole object, so its string members share one area and
        // differ only by original and rank.
        if (!address.empty()) area = AreaOf(object);
      } else if (value.is_array() && !value.empty() && value[0].is_string() && value.size() <= 3) {
        address = Address(value[0].get_ref<const std::string&>(), key);
        if (!address.empty() && value.size() >= 2) area = Area(value[1]);
        // The second element must be a pair of dimensions. ["a.jpg", [1200, 800]] is one picture
        // of area 960000, but ["a.jpg", "b.jpg"] is a list, left for Walk to read as two.
        if (address.empty() || (value.size() >= 2 && !value[1].is_array())) address.clear();
      } else if (value.is_object()) {
        for (const char* name : {"url", "src", "href", "contenturl", "contentUrl"}) {
          auto inner = value.find(name);
          if (inner != value.end() && inner->is_string()) {
            // Read under the key "url", so an address without a picture's extension is refused
            // here even if the outer key names the original. The outer key still sets original and
            // rank below.
            address = Address(inner->get_ref<const std::string&>(), "url");
            area = AreaOf(value);
            break;
          }
        }
      }
      if (address.empty()) continue;
      if (NamesThumbnail(key)) {
        thumbnailsOnly = candidates.empty();
        continue;
      }
      candidates.push_back({std::move(address), NamesOriginal(key), area, KeyRank(key)});
    }
    // With thumbnails and nothing better the object counts as taken, though no picture is added.
    if (candidates.empty()) return thumbnailsOnly;
    const Candidate* best = &candidates.front();
    for (const Candidate& candidate : candidates) {
      // Compared in this order: original, area, rank. A "file" without dimensions beats an "img"
      // of 1200 by 800, while that "img" with area 960000 beats a "large" of unknown size despite
      // its higher rank. On a tie the earlier candidate stays, because only a greater score
      // replaces it.
      const auto score = [](const Candidate& c) { return std::make_tuple(c.original, c.area, c.rank); };
      if (score(candidate) > score(*best)) best = &candidate;
    }
    const std::string title = TitleOf(object);
    Add(best->address, title.empty() ? outerTitle : title, best->original);
    return true;
  }

  void Add(const std::string& address, const std::string& title, bool original) {
    // The first sighting of an address fixes its name and original flag; later ones are dropped
    // whole.
    if (!seen_.insert(address).second) return;
    std::string name = Utf8ToGbkOmitting(TrimSpaces(title));
    if (name.empty()) name = Utf8ToGbkOmitting(LastPathPart(address));
    pictures_.push_back({address, std::move(name), original, ""});
  }

  std::string base_;
  std::vector<WebPicture> pictures_;
  std::unordered_set<std::string> seen_;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

}  // namespace

void AddJsonNames(std::string_view script, std::vector<std::string>& names) {
  for (size_t at = script.find(".json"); at != std::string_view::npos && names.size() < 16;
       at = script.find(".json", at + 5)) {
    // The name ends at its quote, right after ".json" or after a query.
    size_t end = at + 5;
    if (end < script.size() && script[end] == '?')
      while (end < script.size() && !IsQuote(script[end]) && !IsSpace(script[end]) && end - at < 256) ++end;
    // Anything but a quote here means a longer word, such as ".jsonp", or a query that met a space
    // or the length limit.
    if (end >= script.size() || !IsQuote(script[end])) continue;
    const char quote = script[end];
    size_t start = at;
    while (start > 0 && script[start - 1] != quote && !IsSpace(script[start - 1]) && at - start < 512) --start;
    // The backward scan must have stopped at the same kind of quote that closes the name. Reaching
    // a space, the length limit or the start of the script rejects it, and so does a bare ".json"
    // with nothing before the dot.
    if (start == 0 || script[start - 1] != quote || start == at) continue;
    std::string name(script.substr(start, end - start));
    // A template names no one file.
    if (name.find("${") != std::string::npos) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
}

std::vector<WebPicture> PicturesOfJson(const std::string& text, const std::string& base, std::string* name) {
  // The last argument turns exceptions off: bad input comes back as a discarded value, tested
  // next.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) return {};
  if (name) {
    name->clear();
    // Here "name" goes before "title", the reverse of TitleOf.
    for (const char* key : {"name", "title"}) {
      auto it = document.is_object() ? document.find(key) : document.end();
      if (document.is_object() && it != document.end() && it->is_string() && it->get_ref<const std::string&>().size() <= 512) {
        *name = it->get<std::string>();
        break;
      }
    }
  }
  Reader reader(base);
  // The top level has no key, so a bare list like ["a.jpg", "b.png"] is accepted by extension
  // alone and not marked original.
  reader.Walk(document, "", 0);
  return reader.Take();
}

}  // namespace moque
