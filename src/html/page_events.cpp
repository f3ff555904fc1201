// The page in one streaming pass: libxml2 reads it as browsers read broken markup (implied
// ends, unquoted values, entities) and reports elements as it goes, with no tree built.
#include "html/page_events.h"

#include "html/page_data.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace moque {
namespace {

// Link texts and titles longer than this are cut: they only name things.
constexpr size_t kMaxText = 512;
// The most a page's data scripts are read to: far beyond a gallery's picture list.
constexpr size_t kMaxScriptData = size_t{16} << 20;
constexpr size_t kMaxPieces = 16;

using Attributes = const xmlChar**;

std::string_view AsView(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The value of an attribute (names come lower case); nullptr when absent.
const xmlChar* Find(Attributes attributes, const char* name) {
  if (!attributes) return nullptr;
  for (size_t i = 0; attributes[i]; i += 2)
    if (std::strcmp(reinterpret_cast<const char*>(attributes[i]), name) == 0)
      return attributes[i + 1] ? attributes[i + 1] : reinterpret_cast<const xmlChar*>("");
  return nullptr;
}

std::string Value(Attributes attributes, const char* name) { return std::string(AsView(Find(attributes, name))); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether a space-separated list of tokens holds token (ASCII case ignored).
bool HasToken(std::string_view list, std::string_view token) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && IsSpace(list[i])) ++i;
    size_t end = i;
    while (end < list.size() && !IsSpace(list[end])) ++end;
    if (end - i == token.size() && strncasecmp(list.data() + i, token.data(), token.size()) == 0) return true;
    i = end;
  }
  return false;
}

// The leading number of a size attribute ("16", "16px", " 1.0"); -1 when it has none.
long DeclaredSize(const xmlChar* value) {
  std::string_view text = AsView(value);
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  long number = -1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    number = std::min<long>(INT_MAX, (number < 0 ? 0 : number * 10) + (text[i] - '0'));
  return number;
}

// The candidate of a srcset with the largest width ("640w"), else the largest density
// ("2x", none meaning 1x); "" when it has none. Parsed as HTML does: a candidate's address
// runs to the next space, and commas at its end separate it from the next one.
std::string LargestCandidate(std::string_view set) {
  std::string best;
  double bestWidth = -1, bestDensity = -1;
  size_t i = 0;
  while (i < set.size()) {
    while (i < set.size() && (IsSpace(set[i]) || set[i] == ',')) ++i;
    if (i >= set.size()) break;
    size_t end = i;
    while (end < set.size() && !IsSpace(set[end])) ++end;
    std::string_view address = set.substr(i, end - i);
    i = end;
    std::string_view descriptor;
    if (!address.empty() && address.back() == ',') {
      while (!address.empty() && address.back() == ',') address.remove_suffix(1);
    } else {
      size_t stop = i;
      int depth = 0;
      while (stop < set.size() && (set[stop] != ',' || depth > 0)) {
        if (set[stop] == '(') ++depth;
        if (set[stop] == ')' && depth > 0) --depth;
        ++stop;
      }
      descriptor = set.substr(i, stop - i);
      i = stop;
    }
    while (!descriptor.empty() && IsSpace(descriptor.front())) descriptor.remove_prefix(1);
    while (!descriptor.empty() && IsSpace(descriptor.back())) descriptor.remove_suffix(1);
    if (address.empty()) continue;
    double number = 0;
    const std::string digits(descriptor.substr(0, descriptor.empty() ? 0 : descriptor.size() - 1));
    if (!descriptor.empty()) number = std::strtod(digits.c_str(), nullptr);
    if (!descriptor.empty() && descriptor.back() == 'w') {
      if (number > bestWidth) bestWidth = number, best = std::string(address);
    } else if (bestWidth < 0) {
      const double density = descriptor.empty() || descriptor.back() != 'x' ? 1 : number;
      if (density > bestDensity) bestDensity = density, best = std::string(address);
    }
  }
  return best;
}

// Whether a value as written names a picture file by its extension (query and fragment aside).
bool NamesPictureFile(std::string_view value) {
  const size_t end = value.find_first_of("?#");
  std::string_view path = value.substr(0, end);
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return false;
  const std::string_view extension = path.substr(dot + 1);
  for (const char* known : {"jpg", "jpeg", "png", "gif", "webp", "avif", "bmp"})
    if (extension.size() == std::strlen(known) && strncasecmp(extension.data(), known, extension.size()) == 0)
      return true;
  return false;
}

struct Collector {
  PageEvents events;
  std::vector<int> openLinks;  // innermost last; -1 for an <a> without href
  int titleDepth = 0;          // inside the first <title>
  bool titleDone = false;
  int pictureDepth = 0;        // inside <picture>
  std::string pictureSets;     // the candidate sets of its <source> elements so far
  // Lightbox items that are no <a>: the element's name and how deep the same name nests in it.
  std::vector<std::pair<std::string, int>> lightboxItems;
  bool pieceBreak = true;      // the next text of a link starts a piece of its own
  enum class Script { None, Json, Code } script = Script::None;
  std::string scriptText;
  size_t scriptData = 0;

  void AppendText(std::string& to, const char* text, size_t length) {
    if (to.size() < kMaxText) to.append(text, std::min(length, kMaxText - to.size()));
  }

  // The full-size picture a lightbox shows for an element: the download, PhotoSwipe's source,
  // else a data-src or data-full that names a picture file.
  static std::string LightboxPicture(Attributes attributes) {
    for (const char* name : {"data-download-url", "data-pswp-src"})
      if (const xmlChar* value = Find(attributes, name); value && *value) return std::string(AsView(value));
    for (const char* name : {"data-src", "data-full", "data-full-url"})
      if (const xmlChar* value = Find(attributes, name); value && NamesPictureFile(AsView(value)))
        return std::string(AsView(value));
    return "";
  }

  void OpenLink(PageLink link) {
    openLinks.push_back(static_cast<int>(events.links.size()));
    events.order.push_back(static_cast<int>(events.links.size()));
    events.links.push_back(std::move(link));
  }

  void StartLink(Attributes attributes) {
    const xmlChar* href = Find(attributes, "href");
    std::string original = LightboxPicture(attributes);
    if (!href && original.empty()) {
      openLinks.push_back(-1);
      return;
    }
    PageLink link;
    link.href = href ? std::string(AsView(href)) : original;
    link.original = std::move(original);
    link.title = Value(attributes, "title");
    link.relNext = HasToken(AsView(Find(attributes, "rel")), "next");
    OpenLink(std::move(link));
  }

  // A <div>, <li> or <figure> a lightbox opens: a link to its picture for what is inside it.
  bool StartLightboxItem(std::string_view name, Attributes attributes) {
    if (!lightboxItems.empty() && lightboxItems.back().first == name) ++lightboxItems.back().second;
    if (name == "img" || name == "source" || name == "script" || name == "link" || name == "meta") return false;
    std::string original = LightboxPicture(attributes);
    if (original.empty()) return false;
    PageLink link;
    link.href = original;
    link.original = std::move(original);
    link.title = Value(attributes, "title");
    OpenLink(std::move(link));
    lightboxItems.emplace_back(std::string(name), 0);
    return true;
  }

  void EndLightboxItem(std::string_view name) {
    if (lightboxItems.empty() || lightboxItems.back().first != name) return;
    if (lightboxItems.back().second > 0) {
      --lightboxItems.back().second;
      return;
    }
    lightboxItems.pop_back();
    if (!openLinks.empty()) openLinks.pop_back();
  }

  void StartScript(Attributes attributes) {
    if (const xmlChar* src = Find(attributes, "src"); src && *src && events.scripts.size() < 64)
      events.scripts.emplace_back(AsView(src));
    const std::string type = Value(attributes, "type");
    script = strcasecmp(type.c_str(), "application/json") == 0 || strcasecmp(type.c_str(), "application/ld+json") == 0
                 ? Script::Json
                 : Script::Code;
    scriptText.clear();
  }

  void EndScript() {
    if (script == Script::Json && !scriptText.empty()) events.jsonBlocks.push_back(std::move(scriptText));
    else if (script == Script::Code) AddJsonNames(scriptText, events.jsonNames);
    script = Script::None;
    scriptText.clear();
  }

  void ScriptText(const char* text, size_t length) {
    if (script == Script::None || scriptData + length > kMaxScriptData) return;
    scriptData += length;
    scriptText.append(text, length);
  }

  // The candidate sets of an element: srcset and the lazy loaders' data-srcset.
  static std::string Sets(Attributes attributes) {
    std::string sets;
    for (const char* name : {"srcset", "data-srcset"})
      if (const xmlChar* set = Find(attributes, name)) sets += std::string(AsView(set)) + ", ";
    return sets;
  }

  void Image(Attributes attributes) {
    PageImage image;
    // In a <picture>, its sources offer the same picture in other sizes and formats.
    // A WordPress gallery names the original beside the sizes it shows.
    image.address = Value(attributes, "data-orig-file");
    image.original = !image.address.empty();
    if (image.address.empty())
      image.address = LargestCandidate(Sets(attributes) + (pictureDepth > 0 ? pictureSets : std::string()));
    for (const char* lazy : {"data-large-file", "data-src", "data-original", "data-lazy-src", "src"}) {
      if (!image.address.empty()) break;
      image.address = Value(attributes, lazy);
    }
    image.alt = Value(attributes, "alt");
    image.title = Value(attributes, "title");
    const long width = DeclaredSize(Find(attributes, "width")), height = DeclaredSize(Find(attributes, "height"));
    image.tiny = (width >= 0 || height >= 0) && width <= 32 && height <= 32;
    image.width = width;
    image.height = height;
    const int index = static_cast<int>(events.images.size());
    for (auto it = openLinks.rbegin(); it != openLinks.rend(); ++it) {
      if (*it < 0) continue;
      image.link = *it;
      if (events.links[*it].firstImage < 0) events.links[*it].firstImage = index;
      break;
    }
    events.order.push_back(-1 - index);
    events.images.push_back(std::move(image));
  }

  void Meta(Attributes attributes) {
    if (!events.ogImage.empty()) return;
    const std::string_view property = AsView(Find(attributes, "property"));
    const std::string_view name = AsView(Find(attributes, "name"));
    if (strcasecmp(std::string(property).c_str(), "og:image") == 0 || strcasecmp(std::string(name).c_str(), "og:image") == 0)
      events.ogImage = Value(attributes, "content");
  }

  // Inline elements keep a link's text in one piece; any other element cuts it.
  static bool CutsText(std::string_view name) {
    return name != "b" && name != "i" && name != "em" && name != "strong" && name != "u" && name != "font" &&
           name != "a";
  }

  void Start(std::string_view name, Attributes attributes) {
    if (CutsText(name)) pieceBreak = true;
    if (StartLightboxItem(name, attributes)) return;
    if (name == "a") StartLink(attributes);
    else if (name == "script") StartScript(attributes);
    else if (name == "img") Image(attributes);
    else if (name == "title" && !titleDone) ++titleDepth;
    else if (name == "picture" && ++pictureDepth == 1) pictureSets.clear();
    else if (name == "source" && pictureDepth > 0 && pictureSets.size() < kMaxText * 64) pictureSets += Sets(attributes);
    else if (name == "base" && events.baseHref.empty()) events.baseHref = Value(attributes, "href");
    else if (name == "meta") Meta(attributes);
    else if (name == "link" && events.linkRelNext.empty() && HasToken(AsView(Find(attributes, "rel")), "next"))
      events.linkRelNext = Value(attributes, "href");
  }

  void End(std::string_view name) {
    if (CutsText(name)) pieceBreak = true;
    EndLightboxItem(name);
    if (name == "script") EndScript();
    if (name == "a" && !openLinks.empty()) openLinks.pop_back();
    else if (name == "title" && titleDepth > 0 && --titleDepth == 0) titleDone = true;
    else if (name == "picture" && pictureDepth > 0) --pictureDepth;
  }

  void Text(const char* text, size_t length) {
    if (titleDepth > 0) AppendText(events.title, text, length);
    for (auto it = openLinks.rbegin(); it != openLinks.rend(); ++it) {
      if (*it < 0) continue;
      PageLink& link = events.links[*it];
      AppendText(link.text, text, length);
      if (pieceBreak && link.pieces.size() < kMaxPieces) {
        bool blank = true;
        for (size_t i = 0; i < length && blank; ++i) blank = IsSpace(text[i]);
        if (!blank) {
          link.pieces.emplace_back();
          pieceBreak = false;
        }
      }
      if (!pieceBreak && !link.pieces.empty()) AppendText(link.pieces.back(), text, length);
      break;
    }
  }
};

Collector& From(void* context) { return *static_cast<Collector*>(context); }

void OnStart(void* context, const xmlChar* name, const xmlChar** attributes) {
  From(context).Start(AsView(name), attributes);
}
void OnEnd(void* context, const xmlChar* name) { From(context).End(AsView(name)); }
void OnText(void* context, const xmlChar* text, int length) {
  From(context).Text(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}
// Script and style bodies: nothing in them is markup, but a script may hold the picture list.
void OnRawText(void* context, const xmlChar* text, int length) {
  From(context).ScriptText(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

// Runs of spaces as one space, none at either end; cut at kMaxText without splitting a
// UTF-8 sequence.
std::string Collapse(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (IsSpace(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  size_t end = out.size();
  while (end > 0 && (static_cast<unsigned char>(out[end - 1]) & 0xC0) == 0x80) --end;
  if (end > 0 && static_cast<unsigned char>(out[end - 1]) >= 0xC0) {
    const unsigned char lead = static_cast<unsigned char>(out[end - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (out.size() - (end - 1) < need) out.resize(end - 1);
  }
  return out;
}

}  // namespace

PageEvents CollectPageEvents(const std::string& text) {
  Collector collector;
  if (text.empty() || text.size() > INT_MAX) return collector.events;
  // The memory parser keeps its own copy of the text: a buffer handed over in place is read
  // wrongly by this parser on longer pages (elements repeated, later ones never reached).
  htmlParserCtxtPtr context = htmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
  if (!context) return collector.events;
  htmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.startElement = OnStart;
  handler.endElement = OnEnd;
  handler.characters = OnText;
  handler.ignorableWhitespace = OnText;
  handler.cdataBlock = OnRawText;
  std::memcpy(context->sax, &handler, sizeof handler);
  context->userData = &collector;
  // The text is UTF-8 already, whatever its <meta> says.
  htmlCtxtUseOptions(context, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                  HTML_PARSE_IGNORE_ENC);
  xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
  htmlParseDocument(context);
  htmlFreeParserCtxt(context);

  PageEvents& events = collector.events;
  events.title = Collapse(events.title);
  for (PageLink& link : events.links) {
    link.text = Collapse(link.text);
    link.title = Collapse(link.title);
    for (std::string& piece : link.pieces) piece = Collapse(piece);
  }
  for (PageImage& image : events.images) {
    image.alt = Collapse(image.alt);
    image.title = Collapse(image.title);
  }
  return std::move(collector.events);
}

}  // namespace moque
