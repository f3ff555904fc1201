// Yupoo classic albums through the REST API: findByUsername, albums.getList,
// albums.getPhotos (fetched by the dispatcher) and one photos.getSizes call per picture.
// Answers are UTF-8 XML, cut between fixed markers after conversion.
#include "sources/source_yupoo.h"

#include "state/app_state.h"
#include "state/list_models.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string ApiAddress(const AppState& state, const std::string& method, const std::string& parameter,
                       const std::string& value) {
  return "http://" + state.Services.yupooApiHost + "/api/rest/?method=" + method + "&api_key=" +
         state.Services.yupooApiKey + "&" + parameter + "=" + value;
}

// The address of the last size the getSizes answer lists; "" when it lists none.
std::string LastSizeSource(const std::string& answer) {
  const int p = FindTextFromEnd(answer, "source=\"");
  if (p < 0) return "";
  const int q = FindText(answer, "\" ", p + 6);
  return TextMid(answer, p + 8, q - p - 8);
}

}  // namespace

void ReadAlbumListYupoo(AppState& state) {
  const std::string raw =
      state.Pages->RequestText(ApiAddress(state, "yupoo.people.findByUsername", "username", state.CurrentUser.Get()));
  const std::string converted = Utf8ToAnsi(raw);
  state.OwnerName.Set(TextBetween(converted, "<nickname>", "</nickname>"));
  // The id is cut from the answer as received.
  const std::string userId = TextBetween(raw, "<user id=\"", "\">");
  state.PageText = Utf8ToAnsi(state.Pages->RequestBytes(ApiAddress(state, "yupoo.albums.getList", "user_id", userId)));

  // The piece after the last "</album>" holds only the closing tags.
  const std::vector<std::string> albums = SplitText(state.PageText, "</album>");
  for (size_t i = 0; i + 1 < albums.size(); ++i) {
    const std::string& album = albums[i];
    state.RowText1 = TextBetween(album, "<title>", "</title>");
    state.RowText2 = TextBetween(album, "photos=\"", "\"");
    state.RowText3 = TextBetween(album, "<album id=\"", "\" ");
    AddAlbumRow(state, state.RowText1, state.RowText2, state.RowText3);
  }
}

void ReadPhotoListYupoo(AppState& state, const std::string& /*address*/, const std::string& albumName) {
  state.PageText = Utf8ToAnsi(state.PageText);
  const std::vector<std::string> photos = SplitText(state.PageText, "/>");
  const int n = static_cast<int>(photos.size());
  const std::string& numbered = state.Services.yupooPicNumbered;
  for (int i = 1; i < n; ++i) {
    const std::string& photo = photos[i - 1];
    state.RowText1 = TextBetween(photo, "title=\"", "\" ");
    const std::string photoId = TextBetween(photo, "photo id=\"", "\" ");
    const std::string answer = state.Pages->RequestText(ApiAddress(state, "yupoo.photos.getSizes", "photo_id", photoId));
    state.RowText3 = LastSizeSource(answer);
    // Pictures on the numbered host are served by the plain one; only a host right after
    // the scheme is rewritten.
    if (!numbered.empty())
      state.RowText3 = ReplaceSubtext(state.RowText3, "p://" + numbered, "p://" + state.Services.yupooPicPlain, true);
    SetProgress(state, static_cast<int>(i * 100LL / n));
    AddPhotoRow(state, state.RowText1, albumName, state.RowText3);
  }
  SetProgress(state, 0);
}

}  // namespace moque
