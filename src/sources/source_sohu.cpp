// Sohu blog photo sets: a paged set list, and a photo viewer page per set.
#include "sources/source_sohu.h"

#include "state/app_state.h"
#include "state/list_models.h"
#include "sources/page_walk.h"
#include "text/text_ops.h"

namespace moque {

void ReadAlbumListSohu(AppState& state) {
  const std::string list = "http://" + state.Services.sohuHost + "/setlist.jhtml?method=list&userId=" +
                           state.CurrentUser.Get() + "&pageNo=";
  state.PageText = state.Pages->RequestText(list);
  state.OwnerName.Set(TextBetween(state.PageText, "<title>专辑 - ", "的相册 - 搜狐博客"));

  // The first page goes without a number, the following ones as 2, 3, ...
  std::string joined;
  PageWalk walk(state);
  for (int k = 1;;) {
    joined += state.PageText;
    if (FindText(state.PageText, ">下一页</a>") <= 0) break;
    if (!walk.MayFetchMore()) break;
    ++k;
    std::string previous = std::move(state.PageText);
    state.PageText = state.Pages->RequestText(list + NumberToText(k));
    if (!walk.Accept(previous, state.PageText)) break;
  }

  const std::vector<std::string> covers = SplitText(joined, "<div class=\"albumCover\">");
  const int n = static_cast<int>(covers.size());
  for (int i = 1; i < n; ++i) {
    const std::string& cover = covers[i];
    state.RowText1 = TextBetween(cover, "title='", "'>");
    state.RowText2 = TextBetween(cover, "count\">(", ")");
    state.RowText3 = "http://" + state.Services.sohuHost + "/" + TextBetween(cover, "<i><a href='", "' ");
    AddAlbumRow(state, state.RowText1, state.RowText2, state.RowText3);
    SetProgress(state, static_cast<int>(static_cast<long long>(i) * 100 / n));
  }
  SetProgress(state, 0);
}

void ReadPhotoListSohu(AppState& state, const std::string& /*address*/, const std::string& albumName) {
  const std::string setId = TextBetween(state.PageText, ",\"id\":", ",");
  state.PageText = state.Pages->RequestText("http://" + state.Services.sohuHost + "/photoview-" + setId + "-" +
                                            state.CurrentUser.Get() + ".html");
  state.PageText = TextBetween(state.PageText, "initPhotoList", "initPhotosetList");

  // The values of picture k stand between the k-th and the next "uploadTime".
  const std::vector<std::string> entries = SplitText(state.PageText, "uploadTime");
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    state.RowText3 = TextBetween(entry, "middle\":\"", "\"");
    state.RowText1 = TextBetween(entry, "description\":\"", "\"");
    AddPhotoRow(state, StripLineBreaks(state.RowText1), albumName, StripLineBreaks(state.RowText3));
  }
}

}  // namespace moque
