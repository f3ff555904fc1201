// The page reader finds every picture of plain pages, in order, whatever their length: a
// small blog-like page, generated pages of the usual blocks, and one very large page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "html/web_page.h"

namespace moque {
namespace {

const std::string kDir = "http://site.emu/post/";

std::vector<std::string> Addresses(const WebPage& page) {
  std::vector<std::string> out;
  for (const WebPicture& picture : page.pictures) out.push_back(picture.address);
  return out;
}

// A short post (823 bytes): paragraphs with a picture each, between headings. A parser fed
// wrongly can read its first paragraphs twice and never reach the last one.
std::string Post() {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>A day out</title>\n</head>\n<body>\n";
  const char* headings[] = {"Morning", "Noon", "Evening"};
  for (int i = 1; i <= 9; i += 2) {
    if (i % 3 == 1) html += std::string("<h2>") + headings[i / 3] + "</h2>\n";
    html += "<p>We walked on along the shore and stopped for a while here, watching the boats come in with the "
            "tide. <img src=\"i" + std::to_string(i) + ".jpg\" alt=\"\"></p>\n";
  }
  return html + "</body>\n</html>\n";
}

// A page of random plain blocks; *pictures gets its picture addresses in page order.
// Picture names start with prefix.
std::string GeneratedPage(uint32_t seed, int blocks, std::vector<std::string>* pictures, const std::string& prefix = "") {
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state](uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  int n = 0;
  auto image = [&](const char* attributes = "") {
    const std::string name = prefix + "g" + std::to_string(++n) + ".jpg";
    pictures->push_back(kDir + name);
    return "<img src=\"" + name + "\"" + attributes + ">";
  };
  std::string html = "<html><head><title>Page " + std::to_string(seed) + "</title></head><body>\n";
  for (int b = 0; b < blocks; ++b) {
    switch (next(5)) {
      case 0: html += "<h2>Part " + std::to_string(b) + "</h2>\n"; break;
      case 1: html += "<p>Some words about it, " + std::string(next(200), 'w') + ".</p>\n"; break;
      case 2: html += "<p>" + image(" alt=\"a photo\"") + "</p>\n"; break;
      case 3:
        html += "<ul>";
        for (uint32_t i = 0, items = 1 + next(4); i < items; ++i) html += "<li>" + image() + " item</li>";
        html += "</ul>\n";
        break;
      default: html += "<figure>" + image(" width=\"800\"") + "<figcaption>seen here</figcaption></figure>\n";
    }
  }
  return html + "</body></html>\n";
}

TEST(EveryPicture, APostWithHeadingsKeepsEachPicture) {
  const WebPage page = ReadWebPage(Post(), kDir + "day.html", "text/html");
  EXPECT_EQ(Addresses(page), (std::vector<std::string>{kDir + "i1.jpg", kDir + "i3.jpg", kDir + "i5.jpg",
                                                       kDir + "i7.jpg", kDir + "i9.jpg"}));
  EXPECT_EQ(page.title, "A day out");
}

TEST(EveryPicture, GeneratedPagesGiveTheirExactLists) {
  for (uint32_t seed = 1; seed <= 41; ++seed) {
    std::vector<std::string> expected;
    const std::string html = GeneratedPage(seed, 20 + static_cast<int>(seed) * 7, &expected);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The same bytes give the same list every time.
    for (int run = 0; run < 2; ++run) EXPECT_EQ(Addresses(ReadWebPage(html, kDir + "p.html", "")), expected);
  }
}

TEST(EveryPicture, AVeryLargePageIsReadToItsEnd) {
  std::vector<std::string> expected;
  std::string html;
  for (uint32_t seed = 1000; html.size() < (64u << 20); ++seed)
    html += GeneratedPage(seed, 400, &expected, std::to_string(seed) + "-");
  const WebPage page = ReadWebPage(html, kDir + "big.html", "text/html");
  EXPECT_EQ(page.pictures.size(), expected.size());
  EXPECT_TRUE(Addresses(page) == expected);  // no million-line dump when it fails
}

}  // namespace
}  // namespace moque
