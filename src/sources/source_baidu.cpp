// Baidu blog albums: paged album index and paged albums, entries as script statements.
#include "sources/source_baidu.h"

#include <vector>

#include "state/app_state.h"
#include "state/list_models.h"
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

}  // namespace

void ReadAlbumListBaidu(AppState& state) {
  const std::string index = "http://" + state.Services.baiduHost + "/" + state.CurrentUser.Get() + "/album/";
  state.PageText = state.Pages->RequestText(index);
  state.OwnerName.Set(TextBetween(state.PageText, "<title>", "_相册"));

  // The first index page has no number; the n-th has the number n - 1.
  std::vector<std::string> pages;
  PageWalk walk(state);
  for (int k = 0;;) {
    pages.push_back(state.PageText);
    if (FindText(state.PageText, ">[下一页]</") < 1) break;
    if (!walk.MayFetchMore()) break;
    ++k;
    state.PageText = state.Pages->RequestText(index + "index/" + NumberToText(k));
    if (!walk.Accept(pages.back(), state.PageText)) break;
  }
  const std::string joined = JoinPages(pages);
  std::vector<std::string>().swap(pages);

  ForEachEntry(joined, "imgarr[len]=", [&state](const std::string& entry) {
    state.RowText1 = TextBetween(entry, "pname:\"", "\",");
    state.RowText2 = TextBetween(entry, "pnum:\"", "\",");
    state.RowText3 = "http://" + state.Services.baiduHost + TextBetween(entry, "purl:\"", "\",");
    AddAlbumRow(state, state.RowText1, state.RowText2, state.RowText3);
  });
}

void ReadPhotoListBaidu(AppState& state, const std::string& /*address*/, const std::string& albumName) {
  const std::string next =
      "http://" + state.Services.baiduHost + "/" + state.CurrentUser.Get() + "/album/" + albumName + "/index/";
  std::vector<std::string> pages{state.PageText};
  PageWalk walk(state);
  for (int k = 0;;) {
    // The link test looks at the page fetched last; a link at the very first byte does not count.
    if (FindText(state.PageText, ">[下一页]<") < 2) break;
    if (!walk.MayFetchMore()) break;
    ++k;
    state.PageText = state.Pages->RequestText(next + NumberToText(k));
    if (!walk.Accept(pages.back(), state.PageText)) break;
    pages.push_back(state.PageText);
  }
  const std::string joined = JoinPages(pages);
  std::vector<std::string>().swap(pages);

  // The separator swallows "htt" of each picture's scheme; the address is rebuilt after "://".
  ForEachEntry(joined, "psrc:\"htt", [&state, &albumName](const std::string& entry) {
    state.RowText3 = "http://" + TextBetween(entry, "://", "\",");
    // "abpic" addresses are the reduced copies; "pic" names the full-size picture.
    state.RowText3 = ReplaceSubtext(state.RowText3, "abpic/it", "pic/it", true);
    state.RowText1 = TextBetween(entry, "pname:\"", "\",");
    AddPhotoRow(state, state.RowText1, albumName, state.RowText3);
  });
}

}  // namespace moque
