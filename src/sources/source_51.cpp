// 51 albums: an album page in one of two layouts (a data file in a JSON-like notation, or
// numbered HTML catalogue pages), and a getdata interface that lists an album's pictures
// page by page. Pages are GBK as received; names and titles come as \u escapes.
#include "sources/source_51.h"

#include "state/app_state.h"
#include "state/list_models.h"
#include "sources/page_walk.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string Home51(const AppState& state) { return "http://" + state.Services.home51; }

std::string PictureDataAddress(const AppState& state, const std::string& albumId, const std::string& page) {
  return Home51(state) + "/?u=" + state.CurrentUser.Get() + "&c=photo&a=getdata&gid=" + albumId +
         "&total=0&page=" + page;
}

void ReadNewerLayout(AppState& state) {
  const std::string path = TextBetween(state.PageText, "__data_file__\" src=\"", "\" ");
  state.PageText = state.Pages->RequestText(Home51(state) + path);
  state.PageText = TextBetween(state.PageText, "window.modData", "_putpass");
  const std::vector<std::string> entries = SplitText(state.PageText, "{\"i");
  // The text before the first entry is the user block, never an album.
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    state.RowText1 = DecodeUnicodeEscapes(TextBetween(entry, "ame\":\"", "\",\""));
    state.RowText3 = TextBetween(entry, "\\/group\\/", "\",");
    state.RowText2 = TextBetween(entry, "count\":\"", "\"");
    AddAlbumRow(state, state.RowText1, state.RowText2, state.RowText3);
  }
}

void ReadOlderLayout(AppState& state) {
  const std::string user = state.CurrentUser.Get();
  const std::string total = TextBetween(state.PageText, "pagination_txt\">共", "个");
  std::string catalogue = TextBetween(state.PageText, "photo_catalog_list", "</table>");
  // The last catalogue page ends with the entry of the user's MTV page; a service that never
  // shows it must not keep the reading going.
  PageWalk walk(state);
  std::string previous = state.PageText;
  int k = 1;
  while (FindText(catalogue, "mtv\">我的MTV") == -1) {
    if (!walk.MayFetchMore()) break;
    ++k;
    state.PageText = state.Pages->RequestText(Home51(state) + "/" + user + "/photo/index/" + NumberToText(k) + "/" + total);
    if (!walk.Accept(previous, state.PageText)) break;
    const std::string added = TextBetween(state.PageText, "photo_catalog_list", "></tr></table>");
    if (added.empty()) {
      LogLine(state, "第" + NumberToText(k) + "页没有目录，不再翻页...");
      break;
    }
    catalogue += added;
    previous = state.PageText;
  }

  // The first piece is the catalogue's head and the last the MTV entry: neither is an album.
  // When the walk was cut short there is no MTV entry, and the last piece is an album too.
  const std::vector<std::string> entries = SplitText(catalogue, "<div class=");
  const size_t end = FindText(catalogue, "mtv\">我的MTV") == -1 ? entries.size() : entries.size() - 1;
  for (size_t i = 1; i < end; ++i) {
    const std::string& entry = entries[i];
    state.RowText3 = TextBetween(entry, "/group/", "\"");
    // The name is the text of the second link to the album, which lies before the count's "张".
    const std::string linkText = TextBetween(entry, state.RowText3 + "\">", "张");
    state.RowText1 = TextBetween(linkText, state.RowText3 + "\">", "<");
    state.RowText2 = TextBetween(entry, "p>(共", "张");
    AddAlbumRow(state, state.RowText1, state.RowText2, state.RowText3);
  }
}

}  // namespace

void ReadAlbumList51(AppState& state) {
  state.PageText = state.Pages->RequestText(Home51(state) + "/" + state.CurrentUser.Get() + "/photo/");
  state.OwnerName.Set(DecodeUnicodeEscapes(TextBetween(state.PageText, "nickname\":\"", "\",\"")));
  if (FindText(state.PageText, "__data_file__\" src=") > 0)
    ReadNewerLayout(state);
  else
    ReadOlderLayout(state);
}

void ReadPhotoList51(AppState& state, const std::string& address, const std::string& albumName) {
  state.PageText = state.Pages->RequestText(PictureDataAddress(state, address, "0"));
  if (TextBetween(state.PageText, "\"_putpass\":\"", "\",\"") == "1") {
    LogLine(state, "相册有密码无法下载!");
    return;
  }
  // The cut runs on past the value's closing quote; TextToInt reads the leading digits.
  const int pages = TextToInt(TextBetween(state.PageText, "pages\":\"", "\":\""));

  // Page 0 and page 1 may well be the same list; from page 2 on, a page that repeats the one
  // before it means the service ignores the page number, so the walk ends there.
  PageWalk walk(state);
  std::string previous;
  for (int p = 1; p <= pages; ++p) {
    state.PageText = state.Pages->RequestText(PictureDataAddress(state, address, NumberToText(p)));
    if (p > 1 && !walk.Accept(previous, state.PageText)) break;
    previous = state.PageText;
    state.PageText = TextBetween(state.PageText, "_putpass", "album_photo_num");
    const std::vector<std::string> entries = SplitText(state.PageText, "{\"id\":\"");
    for (size_t j = 1; j < entries.size(); ++j) {
      const std::string& entry = entries[j];
      state.RowText3 = ReplaceSubtext(TextBetween(entry, "big\":\"", "\","), "\\", "", true);
      state.RowText1 = TextBetween(entry, "\"title\":\"", "\",");
      state.RowText1 = state.RowText1.empty() ? std::string("暂无") : DecodeUnicodeEscapes(state.RowText1);
      AddPhotoRow(state, state.RowText1, albumName, state.RowText3);
    }
    SetProgress(state, static_cast<int>(static_cast<long long>(p) * 100 / pages));
  }
  SetProgress(state, 0);
}

}  // namespace moque
