// Google Picasa web albums: one UTF-8 album page per user, one UTF-8 page per album.
#include "sources/source_google.h"

#include "state/app_state.h"
#include "state/list_models.h"
#include "text/text_ops.h"

namespace moque {

void ReadAlbumListGoogle(AppState& state) {
  const std::string address = "http://" + state.Services.googleHost + "/" + state.CurrentUser.Get() + "?showall=true#100";
  state.PageText = Utf8ToAnsi(state.Pages->RequestBytes(address));
  state.OwnerName.Set(TextBetween(state.PageText, "<title>Picasa 网络相册 -", "</title>"));
  state.PageText = TextBetween(state.PageText, "lhid_secrethistory", "pwa.albumList");
  // The album script writes every slash of its values as "\x2F".
  state.PageText = ReplaceSubtext(state.PageText, "\\x2F", "/", true);

  // Each entry holds its values before its "upload_secs" key, so the piece in front of the
  // k-th key belongs to album k and the piece after the last key to none.
  const std::vector<std::string> entries = SplitText(state.PageText, "upload_secs");
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    const std::string& entry = entries[i];
    state.RowText1 = TextBetween(entry, "title:'", "'");
    state.RowText2 = TextBetween(entry, "count:", ",");
    state.RowText3 = TextBetween(entry, ",url:'", "'");
    AddAlbumRow(state, state.RowText1, state.RowText2, state.RowText3);
  }
}

void ReadPhotoListGoogle(AppState& state, const std::string& /*address*/, const std::string& albumName) {
  state.PageText = Utf8ToAnsi(state.PageText);
  state.PageText = TextBetween(state.PageText, "lhid_content'", "</html>");

  const std::vector<std::string> entries = SplitText(state.PageText, "\"rel\":\"self\",\"type\":");
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    state.RowText3 = StripLineBreaks(TextBetween(entry, "[{\"url\":\"", "\",\""));
    state.RowText1 = StripLineBreaks(TextBetween(entry, "\"description\":\"", "\","));
    AddPhotoRow(state, state.RowText1, albumName, state.RowText3);
  }
}

}  // namespace moque
