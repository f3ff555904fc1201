// Yupoo VIP albums from the service's HTML pages: the album index, the album's thumbnail
// pages followed by their next-page links, and one zoom page per picture. UTF-8 pages,
// converted before they are cut.
#include "sources/source_vip.h"

#include "state/app_state.h"
#include "state/list_models.h"
#include "sources/page_walk.h"
#include "text/text_ops.h"

namespace moque {

void ReadAlbumListVip(AppState& state) {
  const std::string address = "http://" + state.Services.vipHost + "/photos/" + state.CurrentUser.Get() + "/albums/";
  state.PageText = Utf8ToAnsi(state.Pages->RequestBytes(address));
  state.OwnerName.Set(TextBetween(state.PageText, "<title>", "的"));

  const std::vector<std::string> blocks = SplitText(state.PageText, "<div class=\"Sets\">");
  for (size_t i = 1; i < blocks.size(); ++i) {
    const std::string& block = blocks[i];
    state.RowText1 = TextBetween(block, "title=\"", "\">");
    state.RowText2 = TextBetween(block, "<b>", "</b>张图片");
    state.RowText3 = "http://" + state.Services.vipAlbumHost + TextBetween(block, "href=\"", "\" ") + "?style=thumbnail";
    AddAlbumRow(state, state.RowText1, state.RowText2, state.RowText3);
  }
}

void ReadPhotoListVip(AppState& state, const std::string& /*address*/, const std::string& albumName) {
  const std::string user = state.CurrentUser.Get();
  std::string gathered;
  PageWalk walk(state);
  std::string previous = state.PageText;
  while (true) {
    state.PageText = Utf8ToAnsi(state.PageText);
    gathered += TextBetween(state.PageText, "<td class=\"AlbumPhotos", "<!-- END CONTENT -->");
    // With a previous-page link the first nextprev link is that one: skip past it.
    if (FindText(state.PageText, "thumbnail\">上一页</a>") > 0)
      state.PageText = TextBetween(state.PageText, "<a class=\"nextprev\" href=\"", "</table>");
    const std::string next = TextBetween(state.PageText, "<a class=\"nextprev\" href=\"", "\">下一页</a>");
    if (next.empty() || !walk.MayFetchMore()) break;
    state.PageText = state.Pages->RequestText("http://" + state.Services.vipHost + next);
    if (!walk.Accept(previous, state.PageText)) break;
    previous = state.PageText;
  }

  const std::vector<std::string> pictures = SplitText(gathered, "lightbox lb[album] ListPhoto");
  const int n = static_cast<int>(pictures.size());
  for (int i = 1; i < n; ++i) {
    const std::string& picture = pictures[i];
    const std::string photoId = TextBetween(picture, "d=\"thumb_", "\">");
    const std::string zoom = Utf8ToAnsi(
        state.Pages->Fetch("http://" + state.Services.vipAlbumHost + "/photos/" + user + "/" + photoId + "/zoom/"));
    // The custom-size block ends where the link codes begin.
    const std::string block = TextBetween(zoom, "strong>自定义</strong></", "<li><h5>外链代码</h5></li>");
    state.RowText3 = TextBetween(block, "<img src=\"", "\" ");
    state.RowText1 = TextBetween(picture, "title=\"", "\" c");
    AddPhotoRow(state, state.RowText1, albumName, state.RowText3);
    SetProgress(state, static_cast<int>(i * 100LL / n));
  }
  SetProgress(state, 0);
}

}  // namespace moque
