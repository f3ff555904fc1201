// The page in one streaming pass: libxml2 reads it as browsers read broken markup (implied
// ends, unquoted values, entities) and reports elements as it goes, with no tree built.
#include "html/page_events.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <string_view>

namespace moque {
namespace {

// Link texts and titles longer than this are cut: they only name things.
constexpr size_t kMaxText = 512;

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

struct Collector {
  PageEvents events;
  std::vector<int> openLinks;  // innermost last; -1 for an <a> without href
  int titleDepth = 0;          // inside the first <title>
  bool titleDone = false;
  int pictureDepth = 0;        // inside <picture>
  std::string pictureSets;     // the candidate sets of its <source> elements so far

  void AppendText(std::string& to, const char* text, size_t length) {
    if (to.size() < kMaxText) to.append(text, std::min(length, kMaxText - to.size()));
  }

  void StartLink(Attributes attributes) {
    const xmlChar* href = Find(attributes, "href");
    if (!href) {
      openLinks.push_back(-1);
      return;
    }
    PageLink link;
    link.href = std::string(AsView(href));
    link.title = Value(attributes, "title");
    link.relNext = HasToken(AsView(Find(attributes, "rel")), "next");
    openLinks.push_back(static_cast<int>(events.links.size()));
    events.order.push_back(static_cast<int>(events.links.size()));
    events.links.push_back(std::move(link));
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
    image.address = LargestCandidate(Sets(attributes) + (pictureDepth > 0 ? pictureSets : std::string()));
    for (const char* lazy : {"data-src", "data-original", "data-lazy-src", "src"}) {
      if (!image.address.empty()) break;
      image.address = Value(attributes, lazy);
    }
    image.alt = Value(attributes, "alt");
    image.title = Value(attributes, "title");
    const long width = DeclaredSize(Find(attributes, "width")), height = DeclaredSize(Find(attributes, "height"));
    image.tiny = (width >= 0 || height >= 0) && width <= 32 && height <= 32;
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

  void Start(std::string_view name, Attributes attributes) {
    if (name == "a") StartLink(attributes);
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
    if (name == "a" && !openLinks.empty()) openLinks.pop_back();
    else if (name == "title" && titleDepth > 0 && --titleDepth == 0) titleDone = true;
    else if (name == "picture" && pictureDepth > 0) --pictureDepth;
  }

  void Text(const char* text, size_t length) {
    if (titleDepth > 0) AppendText(events.title, text, length);
    for (auto it = openLinks.rbegin(); it != openLinks.rend(); ++it) {
      if (*it < 0) continue;
      AppendText(events.links[*it].text, text, length);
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
// Script and style bodies: nothing in them is markup.
void OnRawText(void*, const xmlChar*, int) {}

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
  }
  for (PageImage& image : events.images) {
    image.alt = Collapse(image.alt);
    image.title = Collapse(image.title);
  }
  return std::move(collector.events);
}

}  // namespace moque
