// Baidu blog albums: paged album index and paged albums, entries as script statements.
#include "sources/source_baidu.h"

#include "app/app_state.h"
#include "sources/album_lists.h"
#include "sources/page_walk.h"
#include "text/text_ops.h"

namespace moque {

void ReadAlbumListBaidu(AppState& state) {
  const std::string index = "http://" + state.Services.baiduHost + "/" + state.CurrentUser.Get() + "/album/";
  state.PageText = state.Pages->RequestText(index);
  state.OwnerName.Set(TextBetween(state.PageText, "<title>", "_相册"));

  // The first index page has no number; the n-th has the number n - 1.
  std::string joined;
  PageWalk walk(state);
  for (int k = 0;;) {
    joined += state.PageText;
    if (FindText(state.PageText, ">[下一页]</") < 1) break;
    if (!walk.MayFetchMore()) break;
    ++k;
    std::string previous = std::move(state.PageText);
    state.PageText = state.Pages->RequestText(index + "index/" + NumberToText(k));
    if (!walk.Accept(previous, state.PageText)) break;
  }

  const std::vector<std::string> entries = SplitText(joined, "imgarr[len]=");
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    state.RowText1 = TextBetween(entry, "pname:\"", "\",");
    state.RowText2 = TextBetween(entry, "pnum:\"", "\",");
    state.RowText3 = "http://" + state.Services.baiduHost + TextBetween(entry, "purl:\"", "\",");
    AddAlbumRow(state, state.RowText1, state.RowText2, state.RowText3);
  }
}

void ReadPhotoListBaidu(AppState& state, const std::string& /*address*/, const std::string& albumName) {
  const std::string pages =
      "http://" + state.Services.baiduHost + "/" + state.CurrentUser.Get() + "/album/" + albumName + "/index/";
  std::string joined = state.PageText;
  PageWalk walk(state);
  for (int k = 0;;) {
    // The link test looks at the page fetched last; a link at the very first byte does not count.
    if (FindText(state.PageText, ">[下一页]<") < 2) break;
    if (!walk.MayFetchMore()) break;
    ++k;
    std::string previous = std::move(state.PageText);
    state.PageText = state.Pages->RequestText(pages + NumberToText(k));
    if (!walk.Accept(previous, state.PageText)) break;
    joined += state.PageText;
  }

  // The separator swallows "htt" of each picture's scheme; the address is rebuilt after "://".
  const std::vector<std::string> entries = SplitText(joined, "psrc:\"htt");
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    state.RowText3 = "http://" + TextBetween(entry, "://", "\",");
    // "abpic" addresses are the reduced copies; "pic" names the full-size picture.
    state.RowText3 = ReplaceSubtext(state.RowText3, "abpic/it", "pic/it", true);
    state.RowText1 = TextBetween(entry, "pname:\"", "\",");
    AddPhotoRow(state, state.RowText1, albumName, state.RowText3);
  }
}

}  // namespace moque
