// Sohu blog photo sets: paged set list, set pages and photo viewer pages, GBK.
#include <httplib.h>

#include "emu_pages.h"
#include "emu_site.h"
#include "service_emulator.h"

namespace moque::emulator {

namespace {

// Kept small so that an owner with three open sets already needs a second list page.
constexpr int kDemoSetsPerPage = 2;

std::string PageHead(const std::string& title) {
  return "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\" />\n<title>" + title +
         "</title>\n</head>\n<body>\n";
}

// Adds one owner's pages to the map shared by all owners. List and viewer addresses contain the
// user, but a set page is keyed by the set id alone, so set ids must differ between owners or the
// later page replaces the earlier one. Names and titles are inserted as they stand, so they must
// not hold quotes or markup.
void AddDemoPages(const DemoOwner& owner, std::map<std::string, std::string>& pages) {
  const std::string list = "/setlist.jhtml?method=list&userId=" + owner.user + "&pageNo=";
  std::vector<const DemoAlbum*> sets;
  for (const DemoAlbum& album : owner.albums)
    if (!album.locked) sets.push_back(&album);
  const int setCount = static_cast<int>(sets.size());
  // Five open sets give pages starting at 0, 2 and 4, the last holding one set. Without open sets
  // the loop never runs, and even the first list address is unknown.
  for (int first = 0, page = 1; first < setCount; first += kDemoSetsPerPage, ++page) {
    std::string text = PageHead("专辑 - " + owner.nickname + "的相册 - 搜狐博客") + "<div class=\"albumCoverBox\">\n";
    for (int a = first; a < setCount && a < first + kDemoSetsPerPage; ++a) {
      const DemoAlbum& set = *sets[a];
      text += "<div class=\"albumCover\">\n\t<i><a href='setphotos-" + set.id +
              ".html' target='_blank'><img src='http://s1.sohu.emu/cover/" + set.id +
              ".jpg' /></a></i>\n\t<p class=\"name\"><a href='setphotos-" + set.id + ".html' title='" + set.name +
              "'>" + set.name + "</a><span class=\"count\">(" + std::to_string(set.pictures.size()) +
              ")</span></p>\n</div>\n";
    }
    text += "</div>\n<div class=\"page\">";
    // The link onwards appears only while sets remain: with five, pages 1 and 2 carry it and page
    // 3 does not, which is how a client can tell the end.
    if (first + kDemoSetsPerPage < setCount)
      text += "<a href='setlist.jhtml?method=list&userId=" + owner.user + "&pageNo=" + std::to_string(page + 1) +
              "'>下一页</a>";
    text += "</div>\n</body>\n</html>\n";
    // The first page is keyed with an empty pageNo and later ones with their number; "pageNo=1" is
    // not in the map and answers 404.
    pages[page == 1 ? list : list + std::to_string(page)] = text;
  }

  for (const DemoAlbum* set : sets) {
    const std::string title = set->name + " - " + owner.nickname + "的相册 - 搜狐博客";
    // The set page carries only the ids and the name in a script; the pictures are listed in the
    // viewer page alone.
    pages["/setphotos-" + set->id + ".html"] = PageHead(title) +
                                               "<script type=\"text/javascript\">\nvar _photoset = {\"userId\":\"" +
                                               owner.user + "\",\"id\":" + set->id + ",\"name\":\"" + set->name +
                                               "\"};\n</script>\n</body>\n</html>\n";
    std::string viewer = PageHead(title) + "<script type=\"text/javascript\">\npv.initPhotoList([";
    for (size_t k = 0; k < set->pictures.size(); ++k) {
      const DemoPicture& picture = set->pictures[k];
      // The comma goes before each picture but the first, so the array has no trailing comma. The
      // day is one digit after a fixed "0", hence k % 9 + 1: picture 8 gets 09 and picture 9
      // starts again at 01.
      viewer += std::string(k > 0 ? "," : "") + "{\"id\":" + picture.id + ",\"uploadTime\":\"2009-03-0" +
                std::to_string(k % 9 + 1) + " 12:00:00\",\"middle\":\"http://s2.sohu.emu/ps/" + owner.user +
                "/middle/" + picture.id + ".jpg\",\"description\":\"" + picture.title + "\"}";
    }
    viewer += "]);\npv.initPhotosetList([]);\n</script>\n</body>\n</html>\n";
    pages["/photoview-" + set->id + "-" + owner.user + ".html"] = viewer;
  }
}

PageHandler DemoSite(const std::string& host) {
  std::map<std::string, std::string> pages;
  for (const DemoOwner& owner : DemoOwners()) AddDemoPages(owner, pages);
  return BuiltSite(host, kGbkHtml, std::move(pages),
                   PageHead("搜狐相册 - 页面不存在") + "对不起，您访问的用户不存在。</body>\n</html>\n");
}

}  // namespace

std::vector<PageHandler> ServiceSohu(DataSet set, const ServiceConfig& hosts) {
  const std::string& host = hosts.sohuHost;
  if (set == DataSet::Demo) return {DemoSite(host)};
  // The lookup compares the whole target, query included, so parameters must come in just this
  // order. As in the demo set, the first page has an empty pageNo.
  const std::string list = "/setlist.jhtml?method=list&userId=aming&pageNo=";
  // Set 3158813 has a set page but no viewer page, so its viewer address answers with the
  // not-found file and status 404.
  return {FixtureSite(host, kGbkHtml,
                      {
                          {list, "sohu/aming/list.html"},
                          {list + "2", "sohu/aming/list_2.html"},
                          {list + "3", "sohu/aming/list_3.html"},
                          {"/setphotos-3158811.html", "sohu/aming/set_3158811.html"},
                          {"/setphotos-3158812.html", "sohu/aming/set_3158812.html"},
                          {"/setphotos-3158813.html", "sohu/aming/set_3158813.html"},
                          {"/setphotos-3158814.html", "sohu/aming/set_3158814.html"},
                          {"/setphotos-3158815.html", "sohu/aming/set_3158815.html"},
                          {"/photoview-3158811-aming.html", "sohu/aming/view_3158811.html"},
                          {"/photoview-3158812-aming.html", "sohu/aming/view_3158812.html"},
                          {"/photoview-3158814-aming.html", "sohu/aming/view_3158814.html"},
                          {"/photoview-3158815-aming.html", "sohu/aming/view_3158815.html"},
                      },
                      "sohu/not_found.html")};
}

}  // namespace moque::emulator
