// Picture lists as data: the JSON a gallery script reads, schema.org ImageObjects, and the
// names of JSON files in a script.
#include <gtest/gtest.h>

#include "html/page_data.h"

namespace moque {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
const std::string kPage = "http://site.emu/g/index.html";

Pairs Pictures(const std::vector<WebPicture>& pictures) {
  Pairs out;
  for (const WebPicture& p : pictures) out.emplace_back(p.address, p.title);
  return out;
}

TEST(PageData, EachObjectIsOnePictureAtItsOriginalElseItsLargestSize) {
  const struct {
    const char* shape;
    std::string json;
    Pairs pictures;
  } cases[] = {
      {"sizes as [address, [w, h]], the original under file",
       R"({"data":[{"blur":"blurs/a.jpg","img":["imgs/a.jpg",[1600,1067]],"file":["files/a.jpg",[4000,2667]],)"
       R"("thumb":["thumbs/a.jpg",[168,112]]},{"img":["imgs/b.jpg",[1600,1067]],"thumb":["thumbs/b.jpg",[168,112]],)"
       R"("caption":"Bee"}],"name":"G","thumb":{"max":[267,200]}})",
       {{"http://site.emu/g/files/a.jpg", "a.jpg"}, {"http://site.emu/g/imgs/b.jpg", "Bee"}}},
      {"sizes as objects with dimensions",
       R"([{"title":"One","sizes":{"small":{"url":"/s/1.jpg","width":300,"height":200},)"
       R"("large":{"url":"/l/1.jpg","width":2000,"height":1333}}}])",
       {{"http://site.emu/l/1.jpg", "One"}}},
      {"flat keys ranked by name",
       R"({"items":[{"src_small":"1s.jpg","src_large":"1l.jpg","src_medium":"1m.jpg"}]})",
       {{"http://site.emu/g/1l.jpg", "1l.jpg"}}},
      {"an ImageObject's content, not its thumbnail",
       R"({"@graph":[{"@type":"ImageObject","contentUrl":"/media/x.jpg","thumbnailUrl":"/media/x_t.jpg","caption":"X"}]})",
       {{"http://site.emu/media/x.jpg", "X"}}},
      {"a list of addresses", R"({"images":["p/1.jpg","p/2.png","p/readme.txt"]})",
       {{"http://site.emu/g/p/1.jpg", "1.jpg"}, {"http://site.emu/g/p/2.png", "2.png"}}},
      {"thumbnails alone are no pictures", R"({"thumb":"t.jpg","thumbnailUrl":"u.jpg"})", {}},
      {"no picture addresses", R"({"title":"x","url":"page.html","n":3})", {}},
      {"not JSON", "var x = {a: 1};", {}},
      {"javascript: and data: are no addresses", R"j([{"src":"javascript:alert(1)"},{"src":"data:image/png;base64,AA"}])j", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Pictures(PicturesOfJson(c.json, kPage)), c.pictures) << c.shape;
  const std::vector<WebPicture> fromFile = PicturesOfJson(cases[0].json, kPage);
  EXPECT_TRUE(fromFile[0].original);
  EXPECT_FALSE(fromFile[1].original);
}

TEST(PageData, JsonFilesNamedInAScript) {
  std::vector<std::string> names;
  AddJsonNames("var datafile = 'data.json';\nfetch(\"/api/list.json?v=2\").then(load);\n"
               "const x = `album/${id}.json`; // a template names no one file\n"
               "var s = 'not json'; var t = 'a.jsonp'; var again = \"data.json\";",
               names);
  EXPECT_EQ(names, (std::vector<std::string>{"data.json", "/api/list.json?v=2"}));
}

}  // namespace
}  // namespace moque
