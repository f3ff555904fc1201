// The page reader on small pages: one table row per rule of what counts as a picture of the
// page, then album links, the next page, titles and directory listings.
#include <gtest/gtest.h>

#include "html/web_page.h"
#include "text/text_ops.h"

namespace moque {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
const std::string kPage = "http://site.emu/dir/page.html";
const std::string kDir = "http://site.emu/dir/";

// Order is kept, so the tests also fix the order in which the reader reports pictures.
Pairs Pictures(const WebPage& page) {
  Pairs out;
  for (const WebPicture& p : page.pictures) out.emplace_back(p.address, p.title);
  return out;
}

// Only address and name are compared; links without a picture are held apart in textLinks and do
// not appear here.
Pairs Albums(const WebPage& page) {
  Pairs out;
  for (const WebAlbumLink& a : page.albums) out.emplace_back(a.address, a.name);
  return out;
}

// One row of the table. The rule is printed when the row fails, so it should say what the markup
// shows.
struct PictureCase {
  const char* rule;
  std::string html;
  // The exact list in reading order; an empty one demands that nothing is found. Pictures from
  // JSON blocks come after those of the markup: own.jpg stands before x.jpg and y.jpg, though its
  // tag is last.
  Pairs pictures;
};

// Several rows settle which of many addresses wins. In the <picture> row, W.webp at 1600w beats
// j.jpg at 800w and the fallback src, yet the title P still comes from the img. The image after it
// picks a2.jpg at 2x, so sources must not leak past the closing tag. In the WordPress row,
// w2-300x200.jpg leads to w2.jpg, which neither src nor srcset names.
TEST(WebPage, PicturesOfThePage) {
  // The size rule has its edge at 32: width 32 is left out and 33 stays. One small side is enough
  // when it is the only one given, as with height 16px, but 600 by 20 stays because its other side
  // is larger. A width of "auto" is no number and excludes nothing. For repeats, ./a.jpg#x loses
  // its dot segment and fragment before comparing, so it equals a.jpg, and the first title is
  // kept.
  const PictureCase cases[] = {
      {"a link to a picture file stands for the image it wraps",
       "<a href='big/1.jpg'><img src='small/1.jpg' alt='One'></a>", {{kDir + "big/1.jpg", "One"}}},
      {"an image in a link to another page is its thumbnail",
       "<a href='other.html'><img src='t.jpg'></a><img src='own.jpg'>", {{kDir + "own.jpg", "own.jpg"}}},
      {"an image in a link that goes to no page is the page's own",
       "<a href='#'><img src='a.jpg'></a><a href='javascript:void(0)'><img src='b.jpg'></a><a name=x><img src='c.jpg'></a>",
       {{kDir + "a.jpg", "a.jpg"}, {kDir + "b.jpg", "b.jpg"}, {kDir + "c.jpg", "c.jpg"}}},
      {"picture files in any case, query ignored",
       "<a href='/p/A.PNG?w=9'>x</a><a href='/p/b.Webp'>y</a><a href='/p/c.avif'></a><a href='/p/d.svg'>no</a>",
       {{"http://site.emu/p/A.PNG?w=9", "A.PNG"}, {"http://site.emu/p/b.Webp", "b.Webp"},
        {"http://site.emu/p/c.avif", "c.avif"}}},
      {"the largest srcset candidate by width",
       "<img src='s.jpg' srcset='m.jpg 640w, l.jpg 1280w,s.jpg 320w'>", {{kDir + "l.jpg", "l.jpg"}}},
      {"the largest srcset candidate by density, none meaning 1x",
       "<img srcset='a.jpg, c.jpg 3x, b.jpg 2x'>", {{kDir + "c.jpg", "c.jpg"}}},
      {"a srcset address may hold commas",
       "<img srcset='/w_100,h_100/a.jpg 100w, /w_900,h_900/a.jpg 900w'>", {{"http://site.emu/w_900,h_900/a.jpg", "a.jpg"}}},
      {"lazy-load attributes before src, in their order",
       "<img src='blank.gif' data-src='1.jpg'><img src='blank.gif' data-original='2.jpg'>"
       "<img src='blank.gif' data-lazy-src='3.jpg'><img data-lazy-src='5.jpg' data-src='4.jpg'>",
       {{kDir + "1.jpg", "1.jpg"}, {kDir + "2.jpg", "2.jpg"}, {kDir + "3.jpg", "3.jpg"}, {kDir + "4.jpg", "4.jpg"}}},
      {"data: addresses left out", "<img src='data:image/gif;base64,R0lGOD'><img src=' DATA:x'><img src='k.jpg'>",
       {{kDir + "k.jpg", "k.jpg"}}},
      {"images declared 32 pixels or smaller left out",
       "<img src='px.gif' width=1 height=1><img src='i.png' width='32'><img src='i2.png' height='16px'>"
       "<img src='wide.jpg' width='600' height='20'><img src='big.jpg' width='33'><img src='auto.jpg' width='auto'>",
       {{kDir + "wide.jpg", "wide.jpg"}, {kDir + "big.jpg", "big.jpg"}, {kDir + "auto.jpg", "auto.jpg"}}},
      {"og:image only when there is no other picture",
       "<meta property='og:image' content='/og.jpg'><img src='real.jpg'>", {{kDir + "real.jpg", "real.jpg"}}},
      {"og:image when there is none", "<meta property='og:image' content='/og.jpg'><img src='x.gif' width=1>",
       {{"http://site.emu/og.jpg", "og.jpg"}}},
      {"addresses resolve against <base href>",
       "<head><base href='http://cdn.emu/set/'></head><img src='a.jpg'><img src='/b.jpg'><img src='//c.emu/c.jpg'>",
       {{"http://cdn.emu/set/a.jpg", "a.jpg"}, {"http://cdn.emu/b.jpg", "b.jpg"}, {"http://c.emu/c.jpg", "c.jpg"}}},
      {"entities decoded in addresses and titles",
       "<img src='show.jpg?a=1&amp;b=2' alt='Tom &amp; Jerry&#x21;'>", {{kDir + "show.jpg?a=1&b=2", "Tom & Jerry!"}}},
      {"no repeats, the first one counts",
       "<img src='a.jpg' alt='first'><a href='a.jpg'><img src='t.jpg' alt='second'></a><img src='./a.jpg#x'>",
       {{kDir + "a.jpg", "first"}}},
      {"titles: alt, else title, else the file name",
       "<img src='1.jpg' alt='Alt' title='T'><img src='2.jpg' alt='' title='Title'><img src='/x/%41b.jpg'>"
       "<a href='4.jpg' title='Link'><img src='t4.jpg' title='Img'></a><a href='5.jpg'><img src='t5.jpg' title='Img5'></a>",
       {{kDir + "1.jpg", "Alt"}, {kDir + "2.jpg", "Title"}, {"http://site.emu/x/%41b.jpg", "Ab.jpg"},
        {kDir + "4.jpg", "Link"}, {kDir + "5.jpg", "Img5"}}},
      {"spaces in titles collapse", "<img src='a.jpg' alt='  two\n\t words  '>", {{kDir + "a.jpg", "two words"}}},
      {"markup in scripts, styles and comments is no picture",
       "<script>var s = '<img src=\"s.jpg\">';</script><style>/* <img src='c.jpg'> */</style>"
       "<!-- <img src='m.jpg'> --><img src='real.jpg'>",
       {{kDir + "real.jpg", "real.jpg"}}},
      {"broken markup: unclosed tags, unquoted values, stray ends",
       "<div><p><a href=big.jpg><img src=small.jpg alt=Big></div></span><img src=\"next.jpg\" alt='x</b>'>",
       {{kDir + "big.jpg", "Big"}, {kDir + "next.jpg", "x</b>"}}},
      {"addresses of other schemes are no pictures", "<img src='ftp://a.emu/x.jpg'><img src='blob:abc'>", {}},
      {"a <picture>'s sources offer sizes of its image",
       "<picture><source type='image/webp' srcset='w.webp 480w, W.webp 1600w'><source srcset='j.jpg 800w'>"
       "<img src='fallback.jpg' alt='P'></picture><img src='after.jpg' srcset='a1.jpg 1x, a2.jpg 2x'>",
       {{kDir + "W.webp", "P"}, {kDir + "a2.jpg", "a2.jpg"}}},
      {"data-srcset is a srcset", "<img src='blank.gif' data-srcset='d1.jpg 300w, d2.jpg 900w'>",
       {{kDir + "d2.jpg", "d2.jpg"}}},
      {"lightboxes: PhotoSwipe's source, lightGallery's download, Fancybox's data-src, over the link",
       "<a href='m/1.jpg' data-pswp-src='o/1.jpg'><img src='t/1.jpg' alt='One'></a>"
       "<div class='item' data-src='m/2.jpg' data-download-url='o/2.jpg'><img src='t/2.jpg' alt='Two'></div>"
       "<li data-src='o/3.jpg'><span><img src='t/3.jpg'></span></li><img src='after.jpg'>"
       "<a data-fancybox='g' data-src='o/4.jpg' href='javascript:;'><img src='t/4.jpg'></a>"
       "<a href='#' data-src='#modal'><img src='own.jpg'></a>",
       {{kDir + "o/1.jpg", "One"}, {kDir + "o/2.jpg", "Two"}, {kDir + "o/3.jpg", "3.jpg"}, {kDir + "after.jpg", "after.jpg"},
        {kDir + "o/4.jpg", "4.jpg"}, {kDir + "own.jpg", "own.jpg"}}},
      {"WordPress: data-orig-file, even in a link to its attachment page; sizes lead to the original",
       "<a href='/2024/w1/'><img data-orig-file='/wp-content/uploads/w1.jpg' src='/wp-content/uploads/w1-300x200.jpg'></a>"
       "<img src='/wp-content/uploads/w2-300x200.jpg' srcset='/wp-content/uploads/w2-300x200.jpg 300w, "
       "/wp-content/uploads/w2-768x512.jpg 768w' alt='Two'><img src='/wp-content/uploads/w3.jpg?fit=640%2C427&amp;ssl=1'>",
       {{"http://site.emu/wp-content/uploads/w1.jpg", "w1.jpg"}, {"http://site.emu/wp-content/uploads/w2.jpg", "Two"},
        {"http://site.emu/wp-content/uploads/w3.jpg", "w3.jpg"}}},
      {"a lazy image and its <noscript> twin are one picture",
       "<img src='data:image/gif;base64,R0l' data-lazy-src='l.jpg' alt='L'><noscript><img src='l.jpg'></noscript>"
       "<noscript><img src='only.jpg' alt='O'></noscript>",
       {{kDir + "l.jpg", "L"}, {kDir + "only.jpg", "O"}}},
      {"JSON blocks of the page: ld+json ImageObjects, application/json lists",
       "<script type='application/ld+json'>{\"@type\":\"ImageObject\",\"contentUrl\":\"/m/x.jpg\","
       "\"thumbnailUrl\":\"/m/x_t.jpg\",\"caption\":\"X\"}</script>"
       "<script type='application/json' id='data'>{\"photos\":[{\"src\":\"y.jpg\"}]}</script>"
       "<script>var z = {\"src\": \"z.jpg\"};</script><img src='own.jpg'>",
       {{kDir + "own.jpg", "own.jpg"}, {"http://site.emu/m/x.jpg", "X"}, {kDir + "y.jpg", "y.jpg"}}},
      {"a title GBK cannot hold gives way to the next one",
       "<img src='k.jpg' alt='\xEC\x84\x9C\xEC\x9A\xB8' title='Seoul'><img src='e.jpg' alt='\xF0\x9F\x98\x80'>",
       {{kDir + "k.jpg", "Seoul"}, {kDir + "e.jpg", "e.jpg"}}},
  };
  // Rows share no state, so a new rule needs only a new row. Order within a row's markup matters,
  // since a repeat yields to the first picture and a next image shows whether a link or block was
  // closed properly.
  for (const PictureCase& c : cases) {
    // No content type is given, so a row's charset has to come from its own bytes.
    const WebPage page = ReadWebPage(c.html, kPage, "");
    // EXPECT lets the remaining rows run after a failure.
    EXPECT_EQ(Pictures(page), c.pictures) << c.rule;
  }
}

// Chinese literals in these tests are GBK, the encoding titles are handed over in, so a UTF-8 page
// has to be built by converting them first.
TEST(WebPage, TitlesReachTheCoreAsGbkAndAddressesAsPercentEncodedUtf8) {
  // UTF-8 page: a GBK title, an emoji GBK cannot hold, a file name beyond ASCII.
  const std::string html = GbkToUtf8("<title>西湖 ") + "\xF0\x9F\x98\x80</title><img src='" + GbkToUtf8("图/西湖.jpg") +
                           "' alt='" + GbkToUtf8("断桥") + "'><img src='" + GbkToUtf8("雷峰塔.png") + "'>";
  // Neither a header nor a <meta> names the charset here; the reader has to recognise UTF-8 from
  // the bytes. The page's address goes in with raw UTF-8 in its path.
  const WebPage page = ReadWebPage(html, "http://site.emu/" + GbkToUtf8("相册") + "/p.html", "");
  // The space before the emoji goes as well, since it would otherwise end the title.
  EXPECT_EQ(page.title, "西湖");  // left out, not "?"
  // The reader hands back its own address escaped, so later addresses resolved against it are
  // plain ASCII.
  EXPECT_EQ(page.address, "http://site.emu/%E7%9B%B8%E5%86%8C/p.html");
  // The second image has no alt, so its title is the file name, decoded again from the address to
  // GBK.
  EXPECT_EQ(Pictures(page), (Pairs{{"http://site.emu/%E7%9B%B8%E5%86%8C/%E5%9B%BE/%E8%A5%BF%E6%B9%96.jpg", "断桥"},
                                   {"http://site.emu/%E7%9B%B8%E5%86%8C/%E9%9B%B7%E5%B3%B0%E5%A1%94.png", "雷峰塔.png"}}));
  // The same page in GBK, said so by the header: the same result.
  const WebPage gbk = ReadWebPage(Utf8ToGbk(html), page.address, "text/html; charset=GBK");
  // Equal lists mean that GBK bytes are turned into UTF-8 before escaping. The address passed in
  // is already escaped, and its percent signs must not be escaped a second time.
  EXPECT_EQ(Pictures(gbk), Pictures(page));
  // Utf8ToGbk put the mark there before the reader saw the page, so to the reader it is ordinary
  // text, and the space before it stays.
  EXPECT_EQ(gbk.title, "西湖 ?");  // the page itself holds "?" there
}

TEST(WebPage, AlbumsAreSameSitePagesLinkedThroughAPicture) {
  // Nine links give five albums; the repeat, the text link, the other site and the page itself
  // drop out. The fragment is ignored when addresses are compared, so a.html#again is a.html.
  const std::string html =
      "<a href='a.html' title='Link title'><img src='ta.jpg' alt='alt a'></a>"
      "<a href='b.html'><img src='tb.jpg' alt='alt b'> text b</a>"
      "<a href='c.html'><img src='tc.jpg'> text  c </a>"
      "<a href='/sets/d/'><img src='td.jpg'></a>"
      "<a href='a.html#again'><img src='ta2.jpg' alt='again'></a>"  // a repeat
      "<a href='e.html'>text only</a>"                            // no picture in it
      "<a href='http://other.emu/f.html'><img src='tf.jpg'></a>"  // another site
      "<a href='page.html#top'><img src='self.jpg'></a>"          // the page itself
      "<a href='HTTP://SITE.EMU/g.html'><img src='tg.jpg'></a>";
  const WebPage page = ReadWebPage(html, kPage, "");
  // The link's own words name it before a cover's alt.
  EXPECT_EQ(Albums(page), (Pairs{{kDir + "a.html", "Link title"}, {kDir + "b.html", "text b"},
                                 {kDir + "c.html", "text c"}, {"http://site.emu/sets/d/", "d"},
                                 {"http://site.emu/g.html", "g.html"}}));
  // Thumbnails are no pictures of the page; the image in a link to the page itself is.
  EXPECT_EQ(Pictures(page), (Pairs{{kDir + "self.jpg", "self.jpg"}}));
}

TEST(WebPage, AlbumNamesAreTheShortestCleanTextOfTheirLinks) {
  // Names are gathered over all links to one address, not just the first. The city's cover offers
  // "city album picture", and the heading's link then offers the shorter "city".
  const std::string html =
      "<a href='city/index.html'><img src='city/index.png' alt='city album picture'></a>"
      "<h4><a href='city/index.html'>city</a></h4>"
      "<a href='sea/'><img src='sea.png' alt='sea cover'><h4>sea</h4><div>6 photos 01 Apr 2024 - 06 Apr 2024</div></a>"
      "<a href='park/' title='park'><img src='park.png'> Open subgallery park</a>"
      "<a href='zoo/'><img src='zoo.png' alt='Zoo'><span>12</span></a>";
  // Length alone does not decide: "12" is shorter than "Zoo" but is only a number, so the cover's
  // alt is used. For the sea, the heading wins over the line of counts and dates beside it.
  EXPECT_EQ(Albums(ReadWebPage(html, kPage, "")),
            (Pairs{{kDir + "city/index.html", "city"}, {kDir + "sea/", "sea"}, {kDir + "park/", "park"},
                   {kDir + "zoo/", "Zoo"}}));
}

TEST(WebPage, TextLinksBelowThePageMayBeSubGalleries) {
  // Text links are weaker evidence than covers, so the reader reports them apart from albums and
  // leaves the choice to its caller.
  const std::string html =
      "<link rel='next' href='p2.html'><a href='../up.html'>Up</a><a href='/about.html'>About</a>"
      "<a href='city/' title='city'>Open subgallery city</a><a href='sea/index.html'><h4>sea</h4><p>3 photos</p></a>"
      "<a href='city/'>again</a><a href='p2.html'>2</a><a href='list.html?sort=date'>by date</a>"
      "<a href='big.jpg'>a picture</a><a href='http://other.emu/dir/x.html'>elsewhere</a>"
      "<a href='cover.html'><img src='c.jpg'></a><a href='cover.html'>cover</a>";
  // The one album is cover.html, linked through its picture; its second link, by text, must not
  // list it again below.
  EXPECT_EQ(Albums(ReadWebPage(html, kPage, "")).size(), 1u);
  Pairs links;
  // The loop may read a member of a temporary page, because binding to the member keeps the whole
  // page alive. A function returning a reference to it would not.
  for (const WebAlbumLink& link : ReadWebPage(html, kPage, "").textLinks) links.emplace_back(link.address, link.name);
  // The rest fall away: addresses outside the page's folder, the next page, the sorting link, the
  // picture file and the other host. The repeated city/ keeps its better name instead of "again".
  EXPECT_EQ(links, (Pairs{{kDir + "city/", "city"}, {kDir + "sea/index.html", "sea"}}));
}

TEST(WebPage, NextPageFromRelNextOrTheWordsOfALink) {
  // Markup paired with the next page expected, where an empty string means none. In the first row,
  // rel='next' beats a link worded "next"; in the second, next is found as one word among several
  // in rel. Wording must match as a whole once arrows and spaces are set aside, so "Next steps in
  // photography" is no next link, and a bare > is too little, though the single angle quote is
  // enough.
  const std::pair<std::string, std::string> cases[] = {
      {"<link rel='next' href='p2.html'><a href='p9.html'>next</a>", kDir + "p2.html"},
      {"<a href='p1.html'>1</a><a rel='nofollow next' href='p3.html'>3</a>", kDir + "p3.html"},
      {"<a href='p4.html'>" + GbkToUtf8("下一页") + "</a>", kDir + "p4.html"},
      {"<a href='p5.html'> Next &raquo; </a>", kDir + "p5.html"},
      {"<a href='p6.html'>&rsaquo;</a>", kDir + "p6.html"},
      {"<a href='p7.html'>NEXT PAGE &gt;</a>", kDir + "p7.html"},
      {"<a href='p8.html' title='Next'></a>", kDir + "p8.html"},
      {"<a href='x.html'>Next steps in photography</a><a href='y.html'>&gt;</a>", ""},
      {"<a href='page.html'>next</a>", ""},      // itself
      {"<a href='big.jpg'>next</a>", ""},        // a picture, not a page
      {"<a href='mailto:a@b.emu'>next</a>", ""},
      {"<a href='http://www.site.emu/p9.html'>next</a>", "http://www.site.emu/p9.html"},  // one site
      {"<a href='http://ads.other.emu/p9.html'>next</a>", ""},                            // another
  };
  // Each failure prints the markup, as the rows carry no rule of their own.
  for (const auto& [html, next] : cases) EXPECT_EQ(ReadWebPage(html, kPage, "").nextPage, next) << html;
}

TEST(WebPage, TitleComesFromTheFirstTitleElement) {
  // Line breaks count as spaces: runs shrink to one and the ends are trimmed.
  EXPECT_EQ(ReadWebPage("<title>  My\n  Gallery </title><title>Second</title>", kPage, "").title, "My Gallery");
  EXPECT_EQ(ReadWebPage("<p>no title</p>", kPage, "").title, "");
  // The numeric reference is decoded to a character first and then converted to GBK like any other
  // text.
  EXPECT_EQ(ReadWebPage("<title>A &amp; B &#x4E00;</title>", kPage, "").title, "A & B 一");
}

TEST(WebPage, DirectoryListingGivesSubFoldersAsAlbumsAndPictureFilesAsPictures) {
  // The parent link ../ must not become an album, or a reader going down into folders would climb
  // back out. The file notes.txt is neither folder nor picture and is passed over.
  const std::string nginx =
      "<html>\r\n<head><title>Index of /pics/</title></head>\r\n<body>\r\n<h1>Index of /pics/</h1><hr><pre>"
      "<a href=\"../\">../</a>\r\n<a href=\"2024/\">2024/</a>  01-Jan-2024 10:00  -\r\n"
      "<a href=\"%E5%9B%BE%E7%89%87/\">" + GbkToUtf8("图片") + "/</a>\r\n"
      "<a href=\"a.jpg\">a.jpg</a>  1234\r\n<a href=\"notes.txt\">notes.txt</a>\r\n"
      "<a href=\"B.PNG\">B.PNG</a>\r\n</pre><hr></body>\r\n</html>\r\n";
  // The address ends in a slash, so the listing's relative links resolve inside the folder, not
  // beside it.
  const WebPage page = ReadWebPage(nginx, "http://site.emu/pics/", "");
  EXPECT_TRUE(page.directoryListing);
  // Folder addresses keep their closing slash and the names lose it. The second name is Chinese
  // text in GBK, its address the escaped UTF-8 as linked.
  EXPECT_EQ(Albums(page), (Pairs{{"http://site.emu/pics/2024/", "2024"},
                                 {"http://site.emu/pics/%E5%9B%BE%E7%89%87/", "图片"}}));
  EXPECT_EQ(Pictures(page), (Pairs{{"http://site.emu/pics/a.jpg", "a.jpg"}, {"http://site.emu/pics/B.PNG", "B.PNG"}}));

  // Apache: a table with icons, sorting links and the parent by its absolute path.
  const std::string apache =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\"><html><head><title>Index of /pics</title></head>"
      "<body><h1>Index of /pics</h1><table><tr><th><img src=\"/icons/blank.gif\" alt=\"[ICO]\"></th>"
      "<th><a href=\"?C=N;O=D\">Name</a></th></tr>"
      "<tr><td><img src=\"/icons/back.gif\" alt=\"[PARENTDIR]\"></td><td><a href=\"/\">Parent Directory</a></td></tr>"
      "<tr><td><img src=\"/icons/folder.gif\" alt=\"[DIR]\"></td><td><a href=\"trip/\">trip/</a></td></tr>"
      "<tr><td><img src=\"/icons/image2.gif\" alt=\"[IMG]\"></td><td><a href=\"c.gif\">c.gif</a></td></tr>"
      "</table></body></html>";
  const WebPage index = ReadWebPage(apache, "http://site.emu/pics/", "");
  // The title lacks the closing slash that the nginx page has, so recognising a listing must not
  // depend on it.
  EXPECT_TRUE(index.directoryListing);
  // The parent is given as /, without dots, and is known only by lying above /pics/. The link
  // ?C=N;O=D leads back to the listing itself in another order.
  EXPECT_EQ(Albums(index), (Pairs{{"http://site.emu/pics/trip/", "trip"}}));
  // The icons are images with real addresses but belong to the server's layout; in a listing,
  // pictures come from the links to files.
  EXPECT_EQ(Pictures(index), (Pairs{{"http://site.emu/pics/c.gif", "c.gif"}}));

  // Python's file server; link texts a listing shortens do not name the folders.
  const std::string python =
      "<!DOCTYPE HTML><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Directory listing for /x/summer%202024/"
      "</title></head><body><h1>Directory listing for /x/summer 2024/</h1><hr><ul>"
      "<li><a href=\"day%20one/\">day one/</a></li><li><a href=\"a-very-long-folder-name/\">a-very-lo..&gt;</a></li>"
      "<li><a href=\"p%201.jpg\">p 1.jpg</a></li></ul><hr></body></html>";
  // This server words its heading differently and escapes the space in the title but not in the
  // h1.
  const WebPage listing = ReadWebPage(python, "http://site.emu/x/summer%202024/", "text/html; charset=utf-8");
  EXPECT_TRUE(listing.directoryListing);
  // A folder's name comes from its address, so day%20one reads "day one" and the long name is
  // whole even though its link text was cut.
  EXPECT_EQ(Albums(listing), (Pairs{{"http://site.emu/x/summer%202024/day%20one/", "day one"},
                                    {"http://site.emu/x/summer%202024/a-very-long-folder-name/", "a-very-long-folder-name"}}));
  // The address keeps %20 as linked, while the title shows a space.
  EXPECT_EQ(Pictures(listing), (Pairs{{"http://site.emu/x/summer%202024/p%201.jpg", "p 1.jpg"}}));
  // A listing is named for its folder, not "Index of ...".
  const std::pair<const WebPage*, std::string> titles[] = {{&page, "pics"}, {&index, "pics"}, {&listing, "summer 2024"}};
  // The table holds pointers, so the three pages must still be in scope here. The last folder's
  // name is unescaped from summer%202024.
  for (const auto& [read, title] : titles) EXPECT_EQ(read->title, title);
}

TEST(WebPage, PagesThatAreNoHtmlGiveNothing) {
  // The binary body is given a length of nine, four raw bytes and " bina". The five zero bytes
  // need a counted string as well, since a plain literal would end at the first. The last body
  // stops inside a tag, so the reader meets the end of its input before a closing bracket.
  for (const std::string& body : {std::string(), std::string("\xFF\xD8\xFF\xE0 binary", 9), std::string(5, '\0'),
                                 std::string("{\"json\": [1, 2]}"), std::string("<<<<>>>><img")}) {
    const WebPage page = ReadWebPage(body, kPage, "");
    EXPECT_TRUE(page.pictures.empty());
    EXPECT_TRUE(page.albums.empty());
    // No next page is an empty string, which is what tells a walk to stop.
    EXPECT_EQ(page.nextPage, "");
  }
}

}  // namespace
}  // namespace moque
