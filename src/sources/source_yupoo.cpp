// Yupoo classic albums through the REST API: findByUsername, albums.getList,
// albums.getPhotos (the photo list's first page) and one photos.getSizes call per picture.
// Answers are UTF-8 XML, cut between fixed markers after conversion.
#include "sources/source_yupoo.h"

#include "state/page_fetcher.h"
#include "state/service_config.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string ApiAddress(const ServiceConfig& services, const std::string& method, const std::string& parameter,
                       const std::string& value) {
  return "http://" + services.yupooApiHost + "/api/rest/?method=" + method + "&api_key=" + services.yupooApiKey +
         "&" + parameter + "=" + value;
}

// The address of the last size the getSizes answer lists; "" when it lists none.
std::string LastSizeSource(const std::string& answer) {
  const int p = FindTextFromEnd(answer, "source=\"");
  if (p < 0) return "";
  const int q = FindText(answer, "\" ", p + 6);
  return TextMid(answer, p + 8, q - p - 8);
}

std::string FindUserAddress(const ServiceConfig& services, const std::string& user) {
  return ApiAddress(services, "yupoo.people.findByUsername", "username", user);
}

std::string UserPageAddress(const ServiceConfig& services, const std::string& user) {
  return "http://" + user + "." + services.yupooUserHost + "/albums/";
}

std::string GetPhotosAddress(const ServiceConfig& services, const std::string& albumId) {
  return ApiAddress(services, "yupoo.albums.getPhotos", "album_id", albumId);
}

}  // namespace

// The first page is the findByUsername answer as received.
void ReadAlbumListYupoo(const ReadContext& c, const std::string& firstPage, ReadSink& sink) {
  sink.SetOwnerName(TextBetween(Utf8ToAnsi(firstPage), "<nickname>", "</nickname>"));
  // The id is cut from the answer as received.
  const std::string userId = TextBetween(firstPage, "<user id=\"", "\">");
  const std::string list =
      Utf8ToAnsi(c.pages.RequestBytes(ApiAddress(c.services, "yupoo.albums.getList", "user_id", userId)));

  // The piece after the last "</album>" holds only the closing tags.
  const std::vector<std::string> albums = SplitText(list, "</album>");
  for (size_t i = 0; i + 1 < albums.size(); ++i) {
    const std::string& album = albums[i];
    sink.AddAlbum(TextBetween(album, "<title>", "</title>"), TextBetween(album, "photos=\"", "\""),
                  TextBetween(album, "<album id=\"", "\" "));
  }
}

// The first page is the album's getPhotos answer.
void ReadPhotoListYupoo(const ReadContext& c, const std::string& firstPage, const std::string& /*albumAddress*/,
                        const std::string& albumName, ReadSink& sink) {
  const std::vector<std::string> photos = SplitText(Utf8ToAnsi(firstPage), "/>");
  const int n = static_cast<int>(photos.size());
  const std::string& numbered = c.services.yupooPicNumbered;
  for (int i = 1; i < n; ++i) {
    // Each picture costs a request of its own: none once the list has enough.
    if (c.enough && c.enough()) break;
    const std::string& photo = photos[i - 1];
    const std::string title = TextBetween(photo, "title=\"", "\" ");
    const std::string photoId = TextBetween(photo, "photo id=\"", "\" ");
    const std::string answer = c.pages.RequestText(ApiAddress(c.services, "yupoo.photos.getSizes", "photo_id", photoId));
    std::string address = LastSizeSource(answer);
    // Pictures on the numbered host are served by the plain one; only a host right after
    // the scheme is rewritten.
    if (!numbered.empty())
      address = ReplaceSubtext(address, "p://" + numbered, "p://" + c.services.yupooPicPlain, true);
    sink.Progress(static_cast<int>(i * 100LL / n));
    sink.AddPhoto(title, albumName, address);
  }
  sink.Progress(0);
}

const SourceDescriptor& SourceYupoo() {
  static const SourceDescriptor source{
      .key = "yupoo",
      .displayName = "Yupoo老相册",
      .albumListAddress = FindUserAddress,
      .albumListForm = PageForm::kText,
      .ownerPageAddress = UserPageAddress,
      .photoListAddress = GetPhotosAddress,
      .readAlbums = ReadAlbumListYupoo,
      .readPhotos = ReadPhotoListYupoo,
  };
  return source;
}

}  // namespace moque
