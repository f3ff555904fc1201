// Google Picasa web albums: one UTF-8 album page per user, one UTF-8 page per album.
#include "sources/source_google.h"

#include "state/service_config.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string AlbumPageAddress(const ServiceConfig& services, const std::string& user) {
  return "http://" + services.googleHost + "/" + user + "?showall=true#100";
}

}  // namespace

// The first page is the user's album page as received (UTF-8).
void ReadAlbumListGoogle(const ReadContext& /*c*/, const std::string& firstPage, ReadSink& sink) {
  std::string page = Utf8ToAnsi(firstPage);
  sink.SetOwnerName(TextBetween(page, "<title>Picasa 网络相册 -", "</title>"));
  page = TextBetween(page, "lhid_secrethistory", "pwa.albumList");
  // The album script writes every slash of its values as "\x2F".
  page = ReplaceSubtext(page, "\\x2F", "/", true);

  // Each entry holds its values before its "upload_secs" key, so the piece in front of the
  // k-th key belongs to album k and the piece after the last key to none.
  const std::vector<std::string> entries = SplitText(page, "upload_secs");
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    const std::string& entry = entries[i];
    sink.AddAlbum(TextBetween(entry, "title:'", "'"), TextBetween(entry, "count:", ","),
                  TextBetween(entry, ",url:'", "'"));
  }
}

void ReadPhotoListGoogle(const ReadContext& /*c*/, const std::string& firstPage, const std::string& /*albumAddress*/,
                         const std::string& albumName, ReadSink& sink) {
  const std::string content = TextBetween(Utf8ToAnsi(firstPage), "lhid_content'", "</html>");

  const std::vector<std::string> entries = SplitText(content, "\"rel\":\"self\",\"type\":");
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    sink.AddPhoto(StripLineBreaks(TextBetween(entry, "\"description\":\"", "\",")), albumName,
                  StripLineBreaks(TextBetween(entry, "[{\"url\":\"", "\",\"")));
  }
}

const SourceDescriptor& SourceGoogle() {
  static const SourceDescriptor source{
      .key = "google",
      .displayName = "Google相册",
      .albumListAddress = AlbumPageAddress,
      .albumListForm = PageForm::kBytes,
      .ownerPageAddress = AlbumPageAddress,
      .photoListAddress = {},
      .readAlbums = ReadAlbumListGoogle,
      .readPhotos = ReadPhotoListGoogle,
  };
  return source;
}

}  // namespace moque
