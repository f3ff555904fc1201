// 163 albums: the user's home page on its own sub-domain names the album-list script; each
// album's picture-data script comes from the entry, or from the remote-call interface when the
// entry lacks it. Scripts are GBK JavaScript with unquoted keys and single-quoted values.
#include "sources/source_163.h"

#include "state/app_state.h"
#include "state/list_models.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string RemoteCallAddress(const AppState& state, const std::string& hostName, const std::string& albumId) {
  const std::string& callId = state.Services.callId163;
  return "http://" + state.Services.domain163 + "/photo/" + hostName +
         "/dwr/call/plaincall/AlbumBean.getAlbumData.dwr?callCount=1&batchId=" + callId + "&scriptSessionId=" +
         callId + "&c0-id=0&c0-scriptName=AlbumBean&c0-methodName=getAlbumData&c0-param0=string:" + albumId +
         "&c0-param1=string:&c0-param2=string:&c0-param3=string:&c0-param4=boolean:false";
}

}  // namespace

void ReadAlbumList163(AppState& state) {
  state.PageText = state.Pages->RequestText("http://" + state.CurrentUser.Get() + "." + state.Services.domain163 + "/");
  std::string owner = TextBetween(state.PageText, "<dd><span class=", "</span><span i");
  state.OwnerName.Set(TextBetween(owner, "\">", "的相片"));
  const std::string hostName = TextBetween(state.PageText, "hostName       : '", "', ");
  const std::string albumUrl = TextBetween(state.PageText, "albumUrl       : '", "',");
  state.PageText = state.Pages->RequestText(albumUrl);

  const std::vector<std::string> entries = SplitText(state.PageText, "{id:");
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    state.RowText1 = TextBetween(entry, "name:'", "',");
    state.RowText2 = TextBetween(entry, "count:", ",");
    std::string purl = TextBetween(entry, ",purl:'", "'}");
    // The entry begins right after "{id:", so its text before the first comma is the id.
    const std::string albumId = TextLeft(entry, FindText(entry, ",") - 1);
    if (purl.empty()) {
      const std::string answer = state.Pages->RequestText(RemoteCallAddress(state, hostName, albumId));
      purl = TextBetween(answer, "\"", "\"");
    }
    // Without a script address the album id stands in; it is never fetched.
    state.RowText3 = purl.empty() ? albumId : "http://" + purl;
    AddAlbumRow(state, state.RowText1, state.RowText2, state.RowText3);
  }
}

void ReadPhotoList163(AppState& state, const std::string& /*address*/, const std::string& albumName) {
  const std::vector<std::string> entries = SplitText(state.PageText, "{id:");
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    // ourl is server-relative: the picture server's number, a slash and the path.
    const std::string ourl = TextBetween(entry, ",ourl:'", "',");
    const int slash = FindText(ourl, "/");
    state.RowText3 = "http://img" + TextLeft(ourl, slash - 1) + "." + state.Services.domain163 +
                     TextMid(ourl, slash, TextLength(ourl) - slash + 1);
    state.RowText1 = TextBetween(entry, ",desc:'", "',");
    AddPhotoRow(state, state.RowText1, albumName, state.RowText3);
  }
}

}  // namespace moque
