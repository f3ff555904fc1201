// The Yupoo REST API: findByUsername, albums.getList, albums.getPhotos and photos.getSizes,
// answered as UTF-8 XML documents. A wrong API key gets the API's error document.
#include <httplib.h>

#include "emu_pages.h"
#include "service_emulator.h"
#include "text/text_ops.h"

namespace moque::emulator {
namespace {

struct SiteYupoo {
  DataSet set;
  std::string apiKey;
  std::string picNumbered;
  std::string picPlain;
};

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

// The error document of the API: the failure is told by stat="fail" and the code, not by an HTTP
// status. The message goes into an attribute unescaped, so it must be free of quotes and markup.
std::string Failure(int code, const std::string& message) {
  return std::string(kXmlHead) + "<rsp stat=\"fail\">\n  <err code=\"" + std::to_string(code) + "\" msg=\"" + message +
         "\" />\n</rsp>\n";
}

// The fixture (or error document) for one method call.
std::string FixtureAnswer(const std::string& method, const std::string& value) {
  struct Route {
    const char* method;
    const char* prefix;
    int code;
    const char* message;
  };
  // Each method has its file prefix and the error for a value without a file: findByUsername with
  // "aming" reads "yupoo/user_aming.xml" and otherwise fails with code 1. The codes match those
  // DemoAnswer gives, so both data sets fail alike.
  static const Route routes[] = {
      {"yupoo.people.findByUsername", "user_", 1, "User not found"},
      {"yupoo.albums.getList", "albums_", 2, "Invalid user id"},
      {"yupoo.albums.getPhotos", "photos_", 3, "Album not found"},
      {"yupoo.photos.getSizes", "sizes_", 4, "Photo not found"},
  };
  for (const Route& route : routes) {
    if (method != route.method) continue;
    // The value comes from the request and becomes part of a file name, so it is tested before
    // ReadFixture. A refused name, a missing file and an empty one all end in the same error.
    std::string body = SafeFixtureName(value) ? ReadFixture("yupoo/" + std::string(route.prefix) + value + ".xml") : "";
    return body.empty() ? Failure(route.code, route.message) : body;
  }
  return Failure(112, "Method not found");
}

// ---- demo answers (built in GBK, sent as UTF-8) ----

std::string DemoUserId(const DemoOwner& owner) {
  // The id is the owner's position: the first gets 8801, the second 8802. The argument must be an
  // element of DemoOwners() itself, since a copy has no position in that array.
  return std::to_string(8800 + (&owner - DemoOwners().data()) + 1);
}

const DemoOwner* DemoOwnerById(const std::string& id) {
  // Compares ids as text instead of parsing the request's value, so malformed ids simply match
  // nobody.
  for (const DemoOwner& owner : DemoOwners())
    if (DemoUserId(owner) == id) return &owner;
  return nullptr;
}

// What value means depends on the method: a user name, a user id, an album id or a photo id. The
// text is built in GBK although the XML head says utf-8; the caller converts it, so the result
// must not be sent directly.
std::string DemoAnswer(const SiteYupoo& site, const std::string& method, const std::string& value) {
  std::string ok = std::string(kXmlHead) + "<rsp stat=\"ok\">\n";
  if (method == "yupoo.people.findByUsername") {
    const DemoOwner* owner = FindDemoOwner(value);
    if (!owner) return Failure(1, "User not found");
    return ok + "  <user id=\"" + DemoUserId(*owner) + "\">\n    <username>" + owner->user + "</username>\n    <nickname>" +
           owner->nickname + "</nickname>\n  </user>\n</rsp>\n";
  }
  if (method == "yupoo.albums.getList") {
    const DemoOwner* owner = DemoOwnerById(value);
    if (!owner) return Failure(2, "Invalid user id");
    std::string text = ok + "  <albums page=\"1\" pages=\"1\" perpage=\"100\" total=\"" +
                       std::to_string(owner->albums.size()) + "\">\n";
    // All albums go out as a single page, whatever the perpage attribute says, and locked ones are
    // included.
    for (const DemoAlbum& a : owner->albums)
      text += "    <album id=\"" + a.id + "\" owner=\"" + DemoUserId(*owner) + "\" photos=\"" +
              std::to_string(a.pictures.size()) + "\">\n      <title>" + a.name +
              "</title>\n      <description></description>\n    </album>\n";
    return text + "  </albums>\n</rsp>\n";
  }
  if (method == "yupoo.albums.getPhotos") {
    // The request names only the album, so every owner is searched and the first match wins; album
    // ids must therefore differ between owners.
    for (const DemoOwner& owner : DemoOwners()) {
      const DemoAlbum* album = FindDemoAlbum(owner, value);
      if (!album) continue;
      std::string text = ok + "  <photos page=\"1\" pages=\"1\" perpage=\"100\" total=\"" +
                         std::to_string(album->pictures.size()) + "\">\n";
      for (const DemoPicture& p : album->pictures)
        text += "    <photo id=\"" + p.id + "\" owner=\"" + DemoUserId(owner) + "\" title=\"" + p.title +
                "\" host=\"0\" dir=\"" + album->id + "\" filename=\"" + p.id + "\" />\n";
      return text + "  </photos>\n</rsp>\n";
    }
    return Failure(3, "Album not found");
  }
  if (method == "yupoo.photos.getSizes") {
    // As with albums, only the photo id is known, so the search runs over all owners and the first
    // match is taken.
    for (const DemoOwner& owner : DemoOwners()) {
      int index = 0;
      const DemoAlbum* album = FindDemoPicture(owner, value, &index);
      if (!album) continue;
      std::string base = "/" + owner.user + "/" + album->id + "/" + value;
      std::string text = ok + "  <sizes>\n";
      // labels and tails are read with the same index and must stay in step, five entries each.
      const char* labels[] = {"Square", "Thumbnail", "Small", "Medium", "Original"};
      const char* tails[] = {"_s", "_t", "_m", "_l", ""};
      // Widths double from 75: 150, 300, 600, and 1200 for "Original". Only that last size has its
      // source on the numbered picture host; the others, and each url, use the plain one.
      for (int k = 0; k < 5; ++k)
        text += "    <size label=\"" + std::string(labels[k]) + "\" width=\"" + std::to_string(75 << k) + "\" source=\"http://" +
                (k == 4 ? site.picNumbered : site.picPlain) + base + tails[k] + ".jpg\" url=\"http://" + site.picPlain +
                base + "/\" />\n";
      return text + "  </sizes>\n</rsp>\n";
    }
    return Failure(4, "Photo not found");
  }
  return Failure(112, "Method not found");
}

}  // namespace

std::vector<PageHandler> ServiceYupoo(DataSet set, const ServiceConfig& hosts) {
  SiteYupoo site{set, hosts.yupooApiKey, hosts.yupooPicNumbered, hosts.yupooPicPlain};
  std::string apiHost = hosts.yupooApiHost;
  return {[site, apiHost](const SeenRequest& request, httplib::Response& response) {
    // Other hosts and paths are declined with false, so only the REST address is answered here.
    if (request.host != apiHost || TargetPath(request.target) != "/api/rest/") return false;
    const std::string& target = request.target;
    std::string method = QueryValue(target, "method");
    std::string value;
    // The first key present wins, even if its value is empty: with both user_id and album_id
    // given, user_id is used. The method is not consulted, so a value of the wrong kind is looked
    // up and not found.
    for (const char* key : {"username", "user_id", "album_id", "photo_id"})
      if (HasQueryKey(target, key)) {
        value = QueryValue(target, key);
        break;
      }
    std::string body;
    // The key is checked before the method, so a wrong key gets code 100 even for an unknown
    // method, in both data sets. Fixture text is sent without conversion and must be UTF-8 on
    // disk, while demo text is converted from GBK.
    if (QueryValue(target, "api_key") != site.apiKey)
      body = Failure(100, "Invalid API Key (Key not found)");
    else if (site.set == DataSet::Fixtures)
      body = FixtureAnswer(method, value);
    else
      body = GbkToUtf8(DemoAnswer(site, method, value));
    SetPage(response, body, kUtf8Xml);
    return true;
  }};
}

}  // namespace moque::emulator
