// 163 albums: the user's home page on its own sub-domain names the album-list script; each
// album's picture-data script comes from the entry, or from the remote-call interface when the
// entry lacks it. Scripts are GBK JavaScript with unquoted keys and single-quoted values.
#include "sources/source_163.h"

#include "state/page_fetcher.h"
#include "state/service_config.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string HomeAddress(const ServiceConfig& services, const std::string& user) {
  return "http://" + user + "." + services.domain163 + "/";
}

std::string RemoteCallAddress(const ServiceConfig& services, const std::string& hostName, const std::string& albumId) {
  const std::string& callId = services.callId163;
  return "http://" + services.domain163 + "/photo/" + hostName +
         "/dwr/call/plaincall/AlbumBean.getAlbumData.dwr?callCount=1&batchId=" + callId + "&scriptSessionId=" +
         callId + "&c0-id=0&c0-scriptName=AlbumBean&c0-methodName=getAlbumData&c0-param0=string:" + albumId +
         "&c0-param1=string:&c0-param2=string:&c0-param3=string:&c0-param4=boolean:false";
}

}  // namespace

void ReadAlbumList163(const ReadContext& c, const std::string& firstPage, ReadSink& sink) {
  std::string owner = TextBetween(firstPage, "<dd><span class=", "</span><span i");
  sink.SetOwnerName(TextBetween(owner, "\">", "的相片"));
  const std::string hostName = TextBetween(firstPage, "hostName       : '", "', ");
  const std::string albumUrl = TextBetween(firstPage, "albumUrl       : '", "',");
  // A page without the script's address (an unknown user's "not found") lists nothing; no
  // request is made for an empty address, so the reading keeps the page's own answer as why.
  if (albumUrl.empty()) return;
  const std::string script = c.pages.RequestText(albumUrl);

  const std::vector<std::string> entries = SplitText(script, "{id:");
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    std::string purl = TextBetween(entry, ",purl:'", "'}");
    // The entry begins right after "{id:", so its text before the first comma is the id.
    const std::string albumId = TextLeft(entry, FindText(entry, ",") - 1);
    if (purl.empty()) {
      const std::string answer = c.pages.RequestText(RemoteCallAddress(c.services, hostName, albumId));
      purl = TextBetween(answer, "\"", "\"");
    }
    // Without a script address the album id stands in; it is never fetched.
    sink.AddAlbum(TextBetween(entry, "name:'", "',"), TextBetween(entry, "count:", ","),
                  purl.empty() ? albumId : "http://" + purl);
  }
}

// The first page is the album's picture-data script.
void ReadPhotoList163(const ReadContext& c, const std::string& firstPage, const std::string& /*albumAddress*/,
                      const std::string& albumName, ReadSink& sink) {
  const std::vector<std::string> entries = SplitText(firstPage, "{id:");
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    // ourl is server-relative: the picture server's number, a slash and the path.
    const std::string ourl = TextBetween(entry, ",ourl:'", "',");
    const int slash = FindText(ourl, "/");
    const std::string address = "http://img" + TextLeft(ourl, slash - 1) + "." + c.services.domain163 +
                                TextMid(ourl, slash, TextLength(ourl) - slash + 1);
    sink.AddPhoto(TextBetween(entry, ",desc:'", "',"), albumName, address);
  }
}

const SourceDescriptor& Source163() {
  static const SourceDescriptor source{
      .key = "163",
      .displayName = "163相册",
      .albumListAddress = HomeAddress,
      .albumListForm = PageForm::kText,
      .ownerPageAddress = HomeAddress,
      .photoListAddress = {},
      .readAlbums = ReadAlbumList163,
      .readPhotos = ReadPhotoList163,
  };
  return source;
}

}  // namespace moque
