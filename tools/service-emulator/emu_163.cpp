// The 163 photo service: a home page on the user's own sub-domain, the album-list script and
// the albums' picture-data scripts on the photo domain, and the remote-call interface that
// gives an album's script address. GBK throughout.
#include <httplib.h>

#include "emu_pages.h"
#include "service_emulator.h"

namespace moque::emulator {
namespace {

// Answers requests for the photo service, either from fixture files or from pages built out of the
// shared demo content. Service163 returns one handler that looks at the host first: on the photo
// domain itself the path selects the remote call or a script, and on a sub-domain the path "/"
// selects a home page. The pages lead from one to the next: the home page names the album list,
// the list gives each album's script address or leaves it empty, and the remote call supplies the
// address then. A handler result of false means that no answer was set here.
const char* const kRemoteCallPath = "/dwr/call/plaincall/AlbumBean.getAlbumData.dwr";

// Copied into the handler, so it does not depend on the ServiceConfig that Service163 receives by
// reference. callId is the value a remote call has to send both as batchId and as scriptSessionId.
struct Site163 {
  DataSet set;
  std::string domain;
  std::string callId;
};

// The script address the remote call gives for an album, or "" for none.
std::string DwrAnswer(const std::string& callId, const std::string& purl) {
  return "//#DWR-INSERT\r\n//#DWR-REPLY\r\ndwr.engine._remoteHandleCallback('" + callId + "','0'," +
         (purl.empty() ? std::string("null") : "\"" + purl + "\"") + ");\r\n";
}

// Echoes the batch id the request sent, even a wrong one, whereas DwrAnswer is given the site's
// own callId.
std::string DwrFailure(const std::string& batchId) {
  return "//#DWR-INSERT\r\n//#DWR-REPLY\r\ndwr.engine._remoteHandleException('" + batchId +
         "','0',{javaClassName:'java.lang.SecurityException',message:'Session error'});\r\n";
}

// ---- demo pages ----

std::string DemoHome(const Site163& site, const DemoOwner& owner) {
  return "<!DOCTYPE html>\n<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n"
         "<title>" + owner.nickname + "的相片 - 网易相册</title>\n<script type=\"text/javascript\">\nvar UD = {\n"
         "    hostName       : '" + owner.user + "', hostId : 60" + std::to_string(owner.user.size()) + "1837,\n"
         "    albumUrl       : 'http://" + site.domain + "/" + owner.user + "/data/albums.js?t=1273456789',\n"
         "    visitor        : 0\n};\n</script>\n</head>\n<body>\n<div class=\"m-owner\"><dl><dt><img src=\"http://img1." +
         site.domain + "/face/" + owner.user + ".jpg\" /></dt>\n<dd><span class=\"nick\">" + owner.nickname +
         "的相片</span><span id=\"visits\">访问 3821</span></dd></dl></div>\n</body></html>\n";
}

// Every second demo album leaves out its script address, so the remote call is used.
bool DemoNeedsRemoteCall(size_t albumIndex) { return albumIndex % 2 == 1; }

std::string DemoPurl(const Site163& site, const DemoOwner& owner, const DemoAlbum& album) {
  return site.domain + "/" + owner.user + "/data/album_" + album.id + ".js";
}

std::string DemoAlbumScript(const Site163& site, const DemoOwner& owner) {
  std::string text = "var g_albums = [";
  for (size_t i = 0; i < owner.albums.size(); ++i) {
    const DemoAlbum& a = owner.albums[i];
    // The separator is wrapped in std::string because two plain literals cannot be joined with +.
    // Albums at index 1, 3 and so on get an empty purl.
    text += std::string(i ? ",\n" : "") + "{id:" + a.id + ",name:'" + a.name + "',s:0,desc:'',st:0,au:0,count:" +
            std::to_string(a.pictures.size()) + ",t:1273456789000,purl:'" +
            (DemoNeedsRemoteCall(i) ? std::string() : DemoPurl(site, owner, a)) + "'}";
  }
  return text + "];\n";
}

std::string DemoPictureScript(const DemoOwner& owner, const DemoAlbum& album) {
  std::string text = "var g_photos = [";
  for (size_t i = 0; i < album.pictures.size(); ++i) {
    const DemoPicture& p = album.pictures[i];
    // Spreads the pictures over servers 1, 2, 3, 1 and so on. The number stands at the front of
    // ourl and murl in place of a host name, as in "2/photo/...".
    std::string server = std::to_string(1 + i % 3);
    std::string path = "/photo/" + owner.user + "/" + album.id + "/" + p.id;
    text += std::string(i ? ",\n" : "") + "{id:" + p.id + ",s:0,ourl:'" + server + path + ".jpg',murl:'" + server +
            path + "_m.jpg',desc:'" + p.title + "',t:1273456789000}";
  }
  return text + "];\n";
}

// Returns true even for an unknown user, who gets a 404 page, so the request counts as answered.
// The user comes from the host name, and SafeFixtureName is asked before that name is used to read
// a file.
bool ServeHome(const Site163& site, const std::string& user, httplib::Response& res) {
  if (site.set == DataSet::Fixtures) {
    std::string file = "163/" + user + "/home.html";
    if (SafeFixtureName(user) && !ReadFixture(file).empty())
      SetFixture(res, file, kGbkHtml);
    else
      SetPage(res, ReadFixture("163/no_user.html"), kGbkHtml, 404);
    return true;
  }
  const DemoOwner* owner = FindDemoOwner(user);
  if (owner)
    SetPage(res, DemoHome(site, *owner), kGbkHtml);
  else
    SetPage(res, "<html><body>该用户不存在</body></html>\n", kGbkHtml, 404);
  return true;
}

bool ServeRemoteCall(const Site163& site, const std::string& user, const std::string& target,
                     httplib::Response& res) {
  std::string batchId = QueryValue(target, "batchId");
  // All four values must fit before the album is looked at; otherwise the reply is a script that
  // reports an exception, not a 404.
  if (QueryValue(target, "callCount") != "1" || batchId != site.callId ||
      QueryValue(target, "scriptSessionId") != site.callId ||
      QueryValue(target, "c0-methodName") != "getAlbumData") {
    SetPage(res, DwrFailure(batchId), kGbkScript);
    return true;
  }
  std::string param = QueryValue(target, "c0-param0");
  // "string:" is 7 characters long, so "string:42" gives "42". A parameter without that prefix
  // leaves the id empty.
  std::string albumId = StartsWith(param, "string:") ? param.substr(7) : "";
  if (site.set == DataSet::Fixtures) {
    std::string answer = SafeFixtureName(user) && SafeFixtureName(albumId)
                             ? ReadFixture("163/" + user + "/dwr_" + albumId + ".txt") : "";
    // A fixture is sent as it stands, without the site's callId being put in. With no fixture the
    // reply is a normal callback that carries null.
    SetPage(res, answer.empty() ? DwrAnswer(site.callId, "") : answer, kGbkScript);
    return true;
  }
  const DemoOwner* owner = FindDemoOwner(user);
  const DemoAlbum* album = owner ? FindDemoAlbum(*owner, albumId) : nullptr;
  SetPage(res, DwrAnswer(site.callId, album ? DemoPurl(site, *owner, *album) : ""), kGbkScript);
  return true;
}

// "/<user>/data/albums.js" and "/<user>/data/album_<id>.js".
bool ServeScript(const Site163& site, const std::string& path, httplib::Response& res) {
  // The search starts at 1 to pass the leading slash. For "/user1/data/album_7.js" slash is 6, so
  // user is "user1" and file, taken from 6 + 6 = 12, is "album_7.js".
  size_t slash = path.find('/', 1);
  if (slash == std::string::npos || path.compare(slash, 6, "/data/") != 0) return false;
  std::string user = path.substr(1, slash - 1);
  std::string file = path.substr(slash + 6);
  if (!SafeFixtureName(user) || !SafeFixtureName(file) || !EndsWith(file, ".js")) return false;
  if (site.set == DataSet::Fixtures) {
    std::string body = ReadFixture("163/" + user + "/" + file);
    if (body.empty()) return false;
    SetPage(res, body, kGbkScript);
    return true;
  }
  const DemoOwner* owner = FindDemoOwner(user);
  if (!owner) return false;
  if (file == "albums.js") {
    SetPage(res, DemoAlbumScript(site, *owner), kGbkScript);
    return true;
  }
  if (!StartsWith(file, "album_")) return false;
  // The 9 is "album_" (6) plus ".js" (3): "album_7.js" has 10 characters, which leaves one, "7".
  // Both ends have been tested by now and cannot overlap, so the length is never below 0.
  const DemoAlbum* album = FindDemoAlbum(*owner, file.substr(6, file.size() - 9));
  if (!album) return false;
  SetPage(res, DemoPictureScript(*owner, *album), kGbkScript);
  return true;
}

}  // namespace

std::vector<PageHandler> Service163(DataSet set, const ServiceConfig& hosts) {
  Site163 site{set, hosts.domain163, hosts.callId163};
  return {[site](const SeenRequest& request, httplib::Response& response) {
    std::string path = TargetPath(request.target);
    if (request.host == site.domain) {
      // "/photo/<hostName>/dwr/call/plaincall/AlbumBean.getAlbumData.dwr"
      if (StartsWith(path, "/photo/") && EndsWith(path, kRemoteCallPath)) {
        std::string user = path.substr(7, path.size() - 7 - std::string(kRemoteCallPath).size());
        return ServeRemoteCall(site, user, request.target, response);
      }
      return ServeScript(site, path, response);
    }
    // A user's home on its own sub-domain; picture hosts fall through to the picture answers.
    std::string suffix = "." + site.domain;
    // The path has to be exactly "/", so a picture request on a sub-domain such as img1 is not
    // mistaken for a home page. The suffix begins with a dot, which leaves just the user name in
    // front of it.
    if (path == "/" && EndsWith(request.host, suffix))
      return ServeHome(site, request.host.substr(0, request.host.size() - suffix.size()), response);
    return false;
  }};
}

}  // namespace moque::emulator
