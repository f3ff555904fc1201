// What the page reader takes from a page, in page order, gathered by libxml2's HTML parser
// in streaming (SAX) mode: links, images, the title, the base address, og:image and rel=next.
// Texts are UTF-8 as the page gave them (entities decoded, spaces collapsed).
#pragma once
#include <string>
#include <vector>

namespace moque {

struct PageImage {
  // The largest candidate of its srcset, data-srcset and (in a <picture>) its sources'
  // srcsets, else a lazy-load attribute, else src.
  std::string address;
  std::string alt, title;
  bool original = false;  // the address is the page's own word for the original (data-orig-file)
  bool tiny = false;    // every size it declares is 32 pixels or less
  long width = -1, height = -1;  // as declared, -1 when not
  int link = -1;        // the open link it is in (index into PageEvents::links), -1 when none
};

struct PageLink {
  std::string href, title, text;
  // A lightbox's full-size picture for this link (data-download-url, data-pswp-src, a
  // picture's data-src), "" when none. Lightbox items that are no links come as links too.
  std::string original;
  // The link's text in the pieces its elements cut it into (a heading, a count, a date).
  std::vector<std::string> pieces;
  int firstImage = -1;  // the first image inside it, -1 when none
  bool relNext = false;
};

struct PageEvents {
  std::string title;
  std::string baseHref;  // the first <base href>, as written
  std::string ogImage;
  std::string linkRelNext;  // <link rel="next" href>
  std::vector<std::string> scripts;     // <script src>, as written
  std::vector<std::string> jsonBlocks;  // bodies of <script type="application/json"> and ld+json
  std::vector<std::string> jsonNames;   // quoted "....json" addresses inside the page's own scripts
  std::vector<PageLink> links;
  std::vector<PageImage> images;
  // Page order of links and images: a link as index, an image as -1 - index.
  std::vector<int> order;
};

// text: well-formed UTF-8 without zero bytes (see PageTextAsUtf8).
PageEvents CollectPageEvents(const std::string& text);

}  // namespace moque
