// Baidu blog albums: paged album index and paged albums, entries as script statements.
#include "sources/source_baidu.h"

#include <vector>

#include "state/page_fetcher.h"
#include "state/service_config.h"
#include "sources/page_walk.h"
#include "text/text_ops.h"

namespace moque {

namespace {

// Hands cut every element that SplitText(text, separator) gives after its first one, in
// order. Each element is cut as soon as it is found, while its bytes are still in the cache:
// an album of many pages then costs the same per picture as a small one.
template <class Cut>
void ForEachEntry(const std::string& text, const std::string& separator, Cut cut) {
  std::string entry;
  for (int hit = FindText(text, separator); hit > 0;) {
    const int begin = hit + TextLength(separator);
    hit = FindText(text, separator, begin);
    if (hit > 0) {
      entry = TextMid(text, begin, hit - begin);
    } else {
      entry = TextMid(text, begin, TextLength(text) - begin + 1);
      if (entry.empty()) break;  // a text that ends with the separator has no empty last element
    }
    cut(entry);
  }
}

std::string IndexAddress(const ServiceConfig& services, const std::string& user) {
  return "http://" + services.baiduHost + "/" + user + "/album/";
}

}  // namespace

void ReadAlbumListBaidu(const ReadContext& c, const std::string& firstPage, ReadSink& sink) {
  const std::string index = IndexAddress(c.services, c.user);
  sink.SetOwnerName(TextBetween(firstPage, "<title>", "_相册"));

  // The first index page has no number; the n-th has the number n - 1.
  std::vector<std::string> pages{firstPage};
  PageWalk walk(c);
  for (int k = 0;;) {
    if (FindText(pages.back(), ">[下一页]</") < 1) break;
    if (!walk.MayFetchMore()) break;
    ++k;
    std::string page = c.pages.RequestText(index + "index/" + NumberToText(k));
    if (!walk.Accept(pages.back(), page)) break;
    pages.push_back(std::move(page));
  }
  const std::string joined = JoinPages(pages);
  std::vector<std::string>().swap(pages);

  ForEachEntry(joined, "imgarr[len]=", [&c, &sink](const std::string& entry) {
    sink.AddAlbum(TextBetween(entry, "pname:\"", "\","), TextBetween(entry, "pnum:\"", "\","),
                  "http://" + c.services.baiduHost + TextBetween(entry, "purl:\"", "\","));
  });
}

void ReadPhotoListBaidu(const ReadContext& c, const std::string& firstPage, const std::string& /*albumAddress*/,
                        const std::string& albumName, ReadSink& sink) {
  const std::string next = IndexAddress(c.services, c.user) + albumName + "/index/";
  std::vector<std::string> pages{firstPage};
  PageWalk walk(c);
  for (int k = 0;;) {
    // The link test looks at the page fetched last; a link at the very first byte does not count.
    if (FindText(pages.back(), ">[下一页]<") < 2) break;
    if (!walk.MayFetchMore()) break;
    ++k;
    std::string page = c.pages.RequestText(next + NumberToText(k));
    if (!walk.Accept(pages.back(), page)) break;
    pages.push_back(std::move(page));
  }
  const std::string joined = JoinPages(pages);
  std::vector<std::string>().swap(pages);

  // The separator swallows "htt" of each picture's scheme; the address is rebuilt after "://".
  ForEachEntry(joined, "psrc:\"htt", [&sink, &albumName](const std::string& entry) {
    // "abpic" addresses are the reduced copies; "pic" names the full-size picture.
    const std::string address =
        ReplaceSubtext("http://" + TextBetween(entry, "://", "\","), "abpic/it", "pic/it", true);
    sink.AddPhoto(TextBetween(entry, "pname:\"", "\","), albumName, address);
  });
}

const SourceDescriptor& SourceBaidu() {
  static const SourceDescriptor source{
      .key = "baidu",
      .displayName = "Baidu博客",
      .albumListAddress = IndexAddress,
      .albumListForm = PageForm::kText,
      .ownerPageAddress = IndexAddress,
      .photoListAddress = {},
      .readAlbums = ReadAlbumListBaidu,
      .readPhotos = ReadPhotoListBaidu,
  };
  return source;
}

}  // namespace moque
