// The page reader on gallery pages as sites write them (about 100 KB: styles, scripts, a
// navigation bar, a grid of thumbnails linking to full-size files, a pager): MB/s of page
// text for one page, and a walk over 25 and 100 such pages, whose time per page must not grow.
// Then a gallery with one page per picture, served on loopback and read as the page kind reads
// an album: its 100 or 500 picture pages fetched side by side, each once.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/tcp.h>
#include <libxml/HTMLparser.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "html/web_walk.h"
#include "sources/source_web.h"
#include "state/page_fetcher.h"
#include "state/service_config.h"

namespace moque {
namespace {

// GalleryPage stops adding figures 2000 bytes short of this size, which leaves room for the pager
// and the footer.
constexpr size_t kPageBytes = 100 * 1024;

// Pages count from 0. The text depends on the arguments alone, so each run reads the same bytes,
// and the page number goes into every picture name: the eighth figure of page 3 is "3-7", which no
// other page repeats.
std::string GalleryPage(int page, int pageCount) {
  const std::string n = std::to_string(page);
  std::string text =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Holiday pictures, page " + n + " &middot; Gallery</title>\n"
      "<meta property=\"og:image\" content=\"https://bench.emu/og/" + n + ".jpg\">\n"
      "<link rel=\"stylesheet\" href=\"/static/site.css?v=3\">\n<style>\n"
      "body{margin:0;font:14px/1.4 sans-serif;color:#222}.grid{display:grid;grid-template-columns:repeat(5,1fr)}\n"
      ".grid figure{margin:4px}.grid img{width:100%;height:auto}nav a{padding:0 8px}\n</style>\n"
      "<script>window.dataLayer=window.dataLayer||[];function gtag(){dataLayer.push(arguments)}"
      "gtag('js',new Date());if(document.cookie.indexOf('seen=1')<0&&screen.width>800){document.write('<p>hi</p>')}"
      "</script>\n</head>\n<body>\n<header><a href=\"/\"><img src=\"/static/logo.png\" width=\"32\" height=\"32\" "
      "alt=\"Home\"></a>\n<nav>";
  for (int i = 0; i < 30; ++i)
    text += "<a href=\"/section/" + std::to_string(i) + "/\">Section " + std::to_string(i) + "</a>";
  text += "</nav></header>\n<main class=\"grid\">\n";
  // The size ends the loop, not a count of figures. It is tested before a figure is added, so the
  // last one may run a little past 100,400 bytes; the closing part still fits below kPageBytes.
  for (int i = 0; text.size() < kPageBytes - 2000; ++i) {
    const std::string id = n + "-" + std::to_string(i);
    text += "<figure class=\"item\"><a href=\"https://cdn.bench.emu/full/" + id + ".jpg\" title=\"Beach " + id +
            "\" data-lightbox=\"set\"><img src=\"https://cdn.bench.emu/thumb/" + id +
            ".jpg\" srcset=\"https://cdn.bench.emu/thumb/" + id + ".jpg 1x, https://cdn.bench.emu/thumb2x/" + id +
            ".jpg 2x\" alt=\"Sand &amp; sea " + id + "\" width=\"240\" height=\"160\" loading=\"lazy\"></a>"
            "<figcaption>Morning light over the bay, picture " + id + " of the holiday set</figcaption></figure>\n";
    // After figures 9, 19, 29 and so on comes a cover whose link leads to an .html page instead of
    // a picture file, so the reader meets both sorts of link.
    if (i % 10 == 9)
      text += "<a href=\"/sets/" + id + ".html\"><img src=\"/covers/" + id + ".jpg\" alt=\"Set " + id + "\"></a>\n";
  }
  text += "</main>\n<div class=\"pager\">";
  // The chain of pages ends here: of 25 pages, page 24 gets no Next link, and GalleryPage(0, 1)
  // has none at all.
  if (page + 1 < pageCount) text += "<a href=\"/gallery/" + std::to_string(page + 1) + ".html\">Next &raquo;</a>";
  text += "</div>\n<footer>&copy; 2026 <a href=\"https://elsewhere.emu/\">elsewhere</a></footer>\n"
          "<script src=\"/static/lightbox.js\" async></script>\n</body>\n</html>\n";
  return text;
}

// Nothing is fetched: the page is built once before the loop, so the time is that of ReadWebPage
// and of freeing its result, which is declared inside the loop.
void BM_WebPageRead(benchmark::State& bench) {
  const std::string page = GalleryPage(0, 1);
  size_t pictures = 0;
  for (auto _ : bench) {
    WebPage read = ReadWebPage(page, "https://bench.emu/gallery/0.html", "text/html; charset=utf-8");
    pictures = read.pictures.size();
    benchmark::DoNotOptimize(read);
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * page.size()));
  bench.counters["page_KB"] = static_cast<double>(page.size()) / 1024;
  bench.counters["pictures"] = static_cast<double>(pictures);
}
BENCHMARK(BM_WebPageRead)->Unit(benchmark::kMicrosecond);

// The parser alone on the same page, every event ignored: the ceiling for the reader.
void BM_ParserAlone(benchmark::State& bench) {
  // The same arguments as in BM_WebPageRead, so the two byte rates compare directly.
  const std::string page = GalleryPage(0, 1);
  htmlSAXHandler handler;
  // libxml2 builds its document tree through these callbacks. With them null no tree comes into
  // being, so freeing the context is all the clean-up a parse needs.
  std::memset(&handler, 0, sizeof handler);
  handler.startElement = [](void*, const xmlChar*, const xmlChar**) {};
  for (auto _ : bench) {
    // A context serves one parse, so making and freeing it is part of each iteration's time.
    htmlParserCtxtPtr context = htmlCreateMemoryParserCtxt(page.data(), static_cast<int>(page.size()));
    // The context owns the handler struct it points to and frees it with itself. The contents are
    // therefore copied in; pointing it at the local handler would have libxml2 free stack memory.
    std::memcpy(context->sax, &handler, sizeof handler);
    htmlCtxtUseOptions(context, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    htmlParseDocument(context);
    htmlFreeParserCtxt(context);
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * page.size()));
}
BENCHMARK(BM_ParserAlone)->Unit(benchmark::kMicrosecond);

// A walk over pageCount pages from memory: the time per page is the figure to compare.
void BM_WebPageWalk(benchmark::State& bench) {
  const int pageCount = static_cast<int>(bench.range(0));
  std::map<std::string, FetchedPage> pages;
  size_t bytes = 0;
  for (int i = 0; i < pageCount; ++i) {
    FetchedPage page{GalleryPage(i, pageCount), "text/html", ""};
    // Counted before the move below, which takes the body out of page.
    bytes += page.body.size();
    pages["https://bench.emu/gallery/" + std::to_string(i) + ".html"] = std::move(page);
  }
  const WebFetch fetch = [&pages](const std::string& address) -> std::optional<FetchedPage> {
    auto it = pages.find(address);
    if (it == pages.end()) return std::nullopt;
    return it->second;
  };
  size_t pictures = 0;
  for (auto _ : bench) {
    WebWalk walk = WalkWebPages("https://bench.emu/gallery/0.html", fetch, pageCount);
    pictures = walk.page.pictures.size();
    benchmark::DoNotOptimize(walk);
  }
  // One iteration counts the bytes of all the pages, so the rate for 100 pages should stay near
  // the one for 25.
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * bytes));
  bench.counters["page_MB"] = static_cast<double>(bytes) / 1e6;
  bench.counters["pictures"] = static_cast<double>(pictures);
  bench.counters["pages"] = pageCount;
}
// With a steady time per page, the run of 100 takes about four times as long as the run of 25.
BENCHMARK(BM_WebPageWalk)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

// An album page of thumbnails, each linking a picture page (a web size, the original, the next
// picture's thumbnail, breadcrumbs), as gallery generators write them.
std::string PicturePage(int i, int count) {
  // Pictures count from 1, and the last one links back to the first: with count 100, picture 99
  // gives P100 and picture 100 gives P1.
  const std::string p = "P" + std::to_string(i), next = "P" + std::to_string(i % count + 1);
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Trip - " + p +
                     ".jpg</title><link rel=\"stylesheet\" href=\"../shared/default.css\"></head><body>"
                     "<div id=\"breadcrumbs\"><a href=\"../index.html\">Trips</a> <a href=\"index.html\">trip</a> " +
                     p + ".jpg</div><div id=\"image\"><img src=\"" + p + "_small.jpg\" width=\"800\" height=\"533\" alt=\"Image " +
                     p + "\"><div class=\"original_link\"><a href=\"" + p + ".jpg\">Original picture</a></div>"
                     "<ul class=\"tech\"><li>" + p + ".jpg</li><li>Exposure 1/250</li><li>2024-04-01 10:00</li></ul></div>"
                     "<div class=\"prevnext\"><a href=\"" + next + ".html\"><img src=\"" + next +
                     "_thumb.jpg\" width=\"150\" height=\"100\"></a><a href=\"" + next + ".html\">next</a></div>";
  // Filler text without a link or a picture: it adds to the bytes to be parsed but not to the
  // result.
  page += "<p>" + std::string(1500, 'x') + "</p></body></html>";
  return page;
}

// The links are relative. Against /trip/index.html, "P1.html" becomes /trip/P1.html, the key under
// which BM_PicturePageGallery serves that page.
std::string AlbumPage(int count) {
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>trip</title></head><body><div id=\"medias\">";
  for (int i = 1; i <= count; ++i) {
    const std::string p = "P" + std::to_string(i);
    page += "<div class=\"media\"><a href=\"" + p + ".html\"><img src=\"" + p +
            "_thumb.jpg\" width=\"150\" height=\"100\" alt=\"" + p + " thumb\"></a></div>";
  }
  return page + "</div></body></html>";
}

// Keeps nothing but the number of AddPhoto calls, so a picture handed over twice counts twice.
class CountingSink : public ReadSink {
 public:
  void AddAlbum(const std::string&, const std::string&, const std::string&) override {}
  void AddPhoto(const std::string&, const std::string&, const std::string&) override { ++photos; }
  void SetOwnerName(const std::string&) override {}
  void Progress(int) override {}
  int photos = 0;
};

void BM_PicturePageGallery(benchmark::State& bench) {
  const int count = static_cast<int>(bench.range(0));
  std::map<std::string, std::string> pages;
  pages["/trip/index.html"] = AlbumPage(count);
  for (int i = 1; i <= count; ++i) pages["/trip/P" + std::to_string(i) + ".html"] = PicturePage(i, count);
  // Atomic because httplib answers from several threads. The pages map needs no lock: it is filled
  // before the server starts and only read afterwards.
  std::atomic<long> requests{0};
  httplib::Server server;
  // The pattern takes every GET, so a request for a page that is not there is counted too, and
  // then answered with 404.
  server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    ++requests;
    auto it = pages.find(request.path);
    if (it == pages.end()) {
      response.status = 404;
      return;
    }
    response.set_content(it->second, "text/html; charset=utf-8");
  });
  // As web servers answer: without Nagle's delay between the headers and the body.
  server.set_socket_options([](socket_t socket) {
    // Setting a callback replaces httplib's own, so its defaults are applied here first.
    httplib::default_socket_options(socket);
    const int yes = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  // Bound before the thread starts, because the album's address needs the port the system chose.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string album = "http://127.0.0.1:" + std::to_string(port) + "/trip/index.html";
  const std::unique_ptr<PageFetcher> fetcher = NewNetworkFetcher();
  const ServiceConfig services;
  const ReadContext context{*fetcher, services, album, [](const std::string&) {}, {}};
  int photos = 0;
  long perRead = 0;
  for (auto _ : bench) {
    // The counter runs on over all iterations; the difference is what one read asked for. An album
    // of 100 with each page fetched once gives 101, the album page included.
    const long before = requests.load();
    CountingSink sink;
    ReadPhotoListWeb(context, "", album, "trip", sink);
    photos = sink.photos;
    perRead = requests.load() - before;
  }
  // The order matters: listen_after_bind returns only once the server is stopped, so joining first
  // would wait forever, and a thread left unjoined would end the program in its destructor.
  server.stop();
  serving.join();
  // The album page and its picture pages: "requests" equals this figure when each was fetched
  // once.
  bench.counters["pages"] = count + 1;
  bench.counters["requests"] = static_cast<double>(perRead);
  bench.counters["pictures"] = photos;
}
// Wall-clock time, because the server's threads do part of the work and this thread's CPU time
// would leave that out, as it would any waiting.
BENCHMARK(BM_PicturePageGallery)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace moque

BENCHMARK_MAIN();
