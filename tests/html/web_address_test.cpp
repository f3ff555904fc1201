// Page addresses: which texts are ones, how links resolve against them, how they travel.
#include <gtest/gtest.h>

#include <tuple>

#include "html/web_address.h"

namespace moque {
namespace {

TEST(WebAddress, OnlyHttpAndHttpsAddressesWithAHostArePageAddresses) {
  for (const char* yes : {"http://example.emu/", "https://example.emu/a/b.html?x=1", "HTTP://Example.emu",
                          "  http://example.emu/page  ", "https://user:pw@example.emu:8443/"})
    EXPECT_TRUE(IsWebAddress(yes)) << yes;
  for (const char* no : {"", "example.emu", "www.example.emu/page", "ftp://example.emu/", "http:/example.emu/",
                         "http://", "https:///path", "javascript:alert(1)", "aming", "file:///etc/passwd",
                         "mailto:a@example.emu"})
    EXPECT_FALSE(IsWebAddress(no)) << no;
}

TEST(WebAddress, HostIsLowerCaseWithoutUserOrPort) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://Photos.Example.EMU/a.html", "photos.example.emu"},
      {"https://user:secret@example.emu:8443/x", "example.emu"},
      {"http://example.emu?q=1", "example.emu"},
      {"http://example.emu#top", "example.emu"},
      {"http://[::1]:8080/", "[::1]"},
      {"not an address", ""},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(HostOf(address), host) << address;
}

// RFC 3986, 5.4: the normal and abnormal examples (fragments dropped, as a request sends none).
TEST(WebAddress, ResolvesAsRfc3986Says) {
  const std::string base = "http://a/b/c/d;p?q";
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},           {"g", "http://a/b/c/g"},          {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},             {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},   {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"}, {"g?y#s", "http://a/b/c/g?y"},    {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"},           {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},    {"../", "http://a/b/"},            {"../g", "http://a/b/g"},
      {"../..", "http://a/"},   {"../../g", "http://a/g"},         {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},   {"/../g", "http://a/g"},           {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"},     {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"}, {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"http:g", "http:g"},
  };
  for (const auto& [ref, expected] : cases) EXPECT_EQ(ResolveAddress(base, ref), expected) << ref;
}

TEST(WebAddress, ResolutionCleansWhatPagesWriteAroundAddresses) {
  EXPECT_EQ(ResolveAddress("http://a/b/", "  pic\n\t1.jpg  "), "http://a/b/pic1.jpg");
  EXPECT_EQ(ResolveAddress("HTTP://Example.EMU/Dir/", "Pic.JPG"), "http://example.emu/Dir/Pic.JPG");
  EXPECT_EQ(ResolveAddress("https://a.emu", "x.jpg"), "https://a.emu/x.jpg");
  EXPECT_EQ(ResolveAddress("https://a.emu/p", "//cdn.emu/x.jpg"), "https://cdn.emu/x.jpg");
  EXPECT_EQ(ResolveAddress("http://a.emu/p#frag", ""), "http://a.emu/p");
  EXPECT_EQ(ResolveAddress("not absolute", "x.jpg"), "");
  // Escapes in a host keep their case: resolving an address twice changes nothing.
  EXPECT_EQ(ResolveAddress("http://A%EF%BF%BD.emu/x", ""), "http://a%EF%BF%BD.emu/x");
  EXPECT_EQ(ResolveAddress("http://A%%EF%G1.emu/x", ""), "http://a%%EF%g1.emu/x");
}

TEST(WebAddress, NonAsciiBytesSpacesAndControlsArePercentEncoded) {
  // UTF-8 of U+56FE U+7247, a space, a tab, DEL: everything else is left alone, "%" included.
  EXPECT_EQ(PercentEncodeAddress("http://a.emu/\xE5\x9B\xBE\xE7\x89\x87 1\t\x7F.jpg?q=%41&b=~"),
            "http://a.emu/%E5%9B%BE%E7%89%87%201%09%7F.jpg?q=%41&b=~");
  EXPECT_EQ(PercentDecode("%E5%9B%BE%zz%4"), "\xE5\x9B\xBE%zz%4");
}

TEST(WebAddress, HostsBeyondAsciiGoAsIdnaNeverPercentEncoded) {
  const std::pair<std::string, std::string> cases[] = {
      // U+4F8B U+5B50 . U+6D4B U+8BD5, written and percent-encoded; path and query stay UTF-8.
      {"http://\xE4\xBE\x8B\xE5\xAD\x90.\xE6\xB5\x8B\xE8\xAF\x95/\xE5\x9B\xBE.jpg",
       "http://xn--fsqu00a.xn--0zwm56d/%E5%9B%BE.jpg"},
      {"https://user:pw@%E4%BE%8B%E5%AD%90.%E6%B5%8B%E8%AF%95:8443/a?q=%E5%9B%BE",
       "https://user:pw@xn--fsqu00a.xn--0zwm56d:8443/a?q=%E5%9B%BE"},
      {"http://B\xC3\xBC" "cher.example/", "http://xn--bcher-kva.example/"},
      {"http://a%41.emu/", "http://a%41.emu/"},  // ASCII behind the escapes: as it was
      {"http://[::1]:8080/\xC3\xBC", "http://[::1]:8080/%C3%BC"},
  };
  for (const auto& [address, sent] : cases) {
    EXPECT_EQ(PercentEncodeAddress(address), sent) << address;
    EXPECT_EQ(PercentEncodeAddress(sent), sent);
  }
}

TEST(WebAddress, OneSiteIsOneHostOrOneRegistrableDomain) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"http://www.example.com/a", "https://img.example.com/b", true},
      {"http://example.co.uk/", "http://www.example.co.uk/2", true},
      {"http://a.github.io/", "http://b.github.io/", false},
      {"http://example.com/", "http://example.org/", false},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:9090/", true},
      {"http://10.0.0.1/", "http://10.0.1.1/", false},
      {"http://[::1]/", "http://[::1]:81/", true},
      {"http://localhost/", "http://localhost:81/", true},
  };
  for (const auto& [a, b, same] : cases) EXPECT_EQ(SameSite(a, b), same) << a << " " << b;
}

TEST(WebAddress, ARefererCarriesNoUserInformation) {
  EXPECT_EQ(RefererOf("https://user:pw@a.emu:8443/p/?q=1"), "https://a.emu:8443/p/?q=1");
  EXPECT_EQ(RefererOf("http://a.emu/p@q"), "http://a.emu/p@q");
  EXPECT_EQ(RefererOf("http://[::1]:81/x"), "http://[::1]:81/x");
}

TEST(WebAddress, PictureFilesAreKnownByTheirPathInAnyCase) {
  for (const char* yes : {"http://a/x.jpg", "http://a/x.JPEG", "http://a/x.png?w=100", "http://a/x.Gif",
                          "http://a/x.webp", "http://a/x.avif", "http://a/x.bmp#f", "/x.jpg"})
    EXPECT_TRUE(IsPictureAddress(yes)) << yes;
  for (const char* no : {"http://a/x.html", "http://a/show?file=x.jpg", "http://a/x.jpg/", "http://a/jpg",
                         "http://a/x.jpgx", "http://a.jpg/", "http://a/x.svg"})
    EXPECT_FALSE(IsPictureAddress(no)) << no;
  EXPECT_EQ(LastPathPart("http://a/b/%E5%9B%BE.jpg?x=1"), "\xE5\x9B\xBE.jpg");
  EXPECT_EQ(LastPathPart("http://a/b/c/"), "c");
  EXPECT_EQ(LastPathPart("http://a/"), "");
}

}  // namespace
}  // namespace moque
