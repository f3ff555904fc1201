// The page reader over arbitrary pages, addresses and content types: no crash, and what it
// hands on is always fit to request and free of repeats.
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "html/page_data.h"
#include "html/picture_sizes.h"
#include "html/web_address.h"
#include "html/web_page.h"
#include "text/text_ops.h"

namespace {

// What a request may carry as it is: printable ASCII, no fragment, an http(s) address.
bool Requestable(const std::string& address) {
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7F || c == '#') return false;
  return moque::IsWebAddress(address);
}

// Resolving an address the reader gave out changes nothing.
bool Stable(const std::string& address) {
  return moque::PercentEncodeAddress(moque::ResolveAddress(address, "")) == address;
}

// Splits off the text before the first '\n' (all of rest when there is none).
std::string TakeLine(std::string& rest) {
  const size_t end = rest.find('\n');
  std::string line = rest.substr(0, end);
  rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
  return line;
}

}  // namespace

// Input: the page address, a line break, the Content-Type, a line break, the page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string rest(reinterpret_cast<const char*>(data), size);
  std::string address = TakeLine(rest);
  const std::string contentType = TakeLine(rest);
  if (!moque::IsWebAddress(address)) address = "http://fuzz.emu/dir/" + address;

  const moque::WebPage page = moque::ReadWebPage(rest, address, contentType);
  std::set<std::string> seen;
  for (const moque::WebPicture& picture : page.pictures) {
    CHECK(Requestable(picture.address));
    CHECK(Stable(picture.address));
    CHECK(seen.insert(picture.address).second);
    moque::GbkToUtf8(picture.title);
  }
  seen.clear();
  for (const moque::WebAlbumLink& album : page.albums) {
    CHECK(Requestable(album.address));
    CHECK(Stable(album.address));
    CHECK(moque::HostOf(album.address) == moque::HostOf(page.address));
    CHECK(!moque::IsPictureAddress(album.address));
    CHECK(seen.insert(album.address).second);
  }
  for (const moque::WebAlbumLink& link : page.textLinks) {
    CHECK(Requestable(link.address));
    CHECK(moque::HostOf(link.address) == moque::HostOf(page.address));
    CHECK(!moque::IsPictureAddress(link.address));
    CHECK(seen.insert(link.address).second);  // no text link is an album too
  }
  for (const std::string& file : page.dataFiles) CHECK(Requestable(file) && moque::SameSite(file, page.address));
  for (const std::string& script : page.scripts) CHECK(Requestable(script) && moque::SameSite(script, page.address));
  CHECK(page.nextPage.empty() || (Requestable(page.nextPage) && page.nextPage != page.address));

  // The same text as a gallery's data, and the pictures merged by size: still fit to request,
  // each once, none new.
  const std::vector<moque::WebPicture> asData = moque::PicturesOfJson(rest, page.address);
  std::set<std::string> fromData;
  for (const moque::WebPicture& picture : asData) {
    CHECK(Requestable(picture.address));
    CHECK(Stable(picture.address));
    CHECK(fromData.insert(picture.address).second);
  }
  std::vector<moque::WebPicture> merged = page.pictures;
  merged.insert(merged.end(), asData.begin(), asData.end());
  const size_t before = merged.size();
  moque::MergePictureSizes(merged);
  CHECK(merged.size() <= before);
  std::set<std::string> keys;
  for (const moque::WebPicture& picture : merged) {
    CHECK(keys.insert(moque::PictureSizeKey(picture.address)).second);
    CHECK(moque::WordPressOriginal(picture.address).size() <= picture.address.size());
  }
  moque::HostOf(address);
  return 0;
}
