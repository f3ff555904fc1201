/*
 * Takes request targets apart, fills HTTP responses and holds the demo content from which the
 * services generate their pages. Both public query functions go through one scanner, so they agree
 * on what counts as a key, and the not-found and fixture answers both end in SetPage. The demo
 * owners are built on the first call of DemoOwners and then shared; the Find functions search them
 * in order and return pointers into them. Demo texts are GBK, so whoever serves or escapes them as
 * Unicode has to convert first.
 */
#include "emu_pages.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "text/text_ops.h"

namespace moque::emulator {

std::string TargetPath(const std::string& target) {
  size_t q = target.find('?');
  return q == std::string::npos ? target : target.substr(0, q);
}

// Walks the pairs between '&' signs and stops at the first matching name. A key without '=' counts
// as present with an empty value, as y does in "/a?x=1&y". The value pointer may be null, and its
// target stays untouched when the key is absent.
static bool FindQueryValue(const std::string& target, const std::string& key, std::string* value) {
  size_t q = target.find('?');
  if (q == std::string::npos) return false;
  size_t pos = q + 1;
  // Position equal to the size is still allowed, so an empty last piece is examined too; the step
  // to end + 1 then ends the loop before substr could get a position past the end.
  while (pos <= target.size()) {
    size_t end = target.find('&', pos);
    if (end == std::string::npos) end = target.size();
    std::string pair = target.substr(pos, end - pos);
    size_t eq = pair.find('=');
    std::string name = eq == std::string::npos ? pair : pair.substr(0, eq);
    if (name == key) {
      // Only the first '=' separates, so "k=a=b" yields "a=b".
      if (value) *value = eq == std::string::npos ? "" : pair.substr(eq + 1);
      return true;
    }
    pos = end + 1;
  }
  return false;
}

std::string QueryValue(const std::string& target, const std::string& key) {
  std::string value;
  // The result is dropped because an absent key leaves the string empty. Callers that must tell an
  // absent key from an empty value need HasQueryKey.
  FindQueryValue(target, key, &value);
  return value;
}

bool HasQueryKey(const std::string& target, const std::string& key) { return FindQueryValue(target, key, nullptr); }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test must come first, or the unsigned subtraction would wrap for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsPicturePath(const std::string& path) {
  std::string lower = path;
  // The unsigned parameter matters: tolower is undefined for negative values, which GBK bytes
  // would give where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* ext : {".jpg", ".jpeg", ".png", ".gif", ".bmp"})
    if (EndsWith(lower, ext)) return true;
  return false;
}

bool SafeFixtureName(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
  // Single dots are accepted for extensions, so a pair needs its own test: "a.b" passes and "a..b"
  // does not.
  return text.find("..") == std::string::npos;
}

void SetPage(httplib::Response& response, const std::string& body, const std::string& contentType, int status) {
  response.status = status;
  response.set_content(body, contentType);
}

void SetNotFound(httplib::Response& response) {
  SetPage(response, "<html><body><h1>404 Not Found</h1></body></html>\n", "text/html", 404);
}

void SetFixture(httplib::Response& response, const std::string& relativePath, const std::string& contentType) {
  std::string body = ReadFixture(relativePath);
  // An empty body is taken as a missing file, so a fixture must have content to be served.
  if (body.empty()) {
    SetPage(response, "missing fixture: " + relativePath + "\n", "text/plain", 500);
    return;
  }
  SetPage(response, body, contentType);
}

std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  // Comparing before subtracting avoids a wrapped count. Longer numbers are never cut: 123 at
  // width 2 stays "123".
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string JsonUnicodeEscape(const std::string& gbk) {
  std::string utf8 = GbkToUtf8(gbk);
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // ASCII is copied as it stands, quotes and backslashes included.
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t code = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    i += extra + 1;
    auto unit = [&out](char32_t value) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(value & 0xFFFF));
      out += buffer;
    };
    if (code >= 0x10000) {
      code -= 0x10000;
      unit(0xD800 + (code >> 10));
      unit(0xDC00 + (code & 0x3FF));
    } else {
      unit(code);
    }
  }
  return out;
}

namespace {

// Picture ids are the album id plus a two-digit position from 1, so the third picture of 1001 is
// 100103. FindDemoPicture relies on these ids being distinct within an owner.
DemoAlbum MakeAlbum(const std::string& id, const std::string& name, const std::vector<std::string>& titles,
                    bool locked = false) {
  DemoAlbum album{id, name, {}, locked};
  for (size_t i = 0; i < titles.size(); ++i) album.pictures.push_back({id + Padded(static_cast<int>(i) + 1, 2), titles[i]});
  return album;
}

}  // namespace

const std::vector<DemoOwner>& DemoOwners() {
  // Built once on first use and never changed, so pointers into it stay valid while the program
  // runs. The sizes shape the generated sites: albums 1001 and 1003 exceed eight pictures and
  // therefore span two pages, and empty titles and a locked album are included as special cases.
  static const std::vector<DemoOwner> owners = {
      {"demo",
       "演示用户",
       {MakeAlbum("1001", "西湖游记",
                  {"断桥残雪", "苏堤春晓", "雷峰夕照", "三潭印月", "", "柳浪闻莺", "平湖秋月", "曲院风荷", "花港观鱼"}),
        MakeAlbum("1002", "家人", {"全家福", "奶奶的生日", "", "周末野餐", "春节", "小侄女"}),
        MakeAlbum("1003", "美食记录",
                  {"小笼包", "东坡肉", "西湖醋鱼", "龙井虾仁", "叫花鸡", "片儿川", "葱包桧", "定胜糕", "桂花糖藕", "",
                   "酸辣粉", "煎饼果子"}),
        MakeAlbum("1004", "毕业照", {"合影", "教学楼", "操场", "宿舍", "导师"}),
        MakeAlbum("1005", "私密相册", {"日记一", "日记二", "日记三"}, true)}},
      {"lisa",
       "丽莎",
       {MakeAlbum("2001", "猫咪日常", {"睡觉", "发呆", "晒太阳", "抓老鼠", "", "打哈欠", "吃鱼"}),
        MakeAlbum("2002", "花", {"樱花", "郁金香", "向日葵", "荷花"}),
        MakeAlbum("2003", "北京之旅", {"天安门", "故宫", "长城", "颐和园", "天坛", "胡同"})}},
  };
  return owners;
}

const DemoOwner* FindDemoOwner(const std::string& user) {
  for (const DemoOwner& owner : DemoOwners())
    if (owner.user == user) return &owner;
  return nullptr;
}

// Locked albums are found as well, so a caller that must hide them has to test the flag.
const DemoAlbum* FindDemoAlbum(const DemoOwner& owner, const std::string& albumId) {
  for (const DemoAlbum& album : owner.albums)
    if (album.id == albumId) return &album;
  return nullptr;
}

// The index is zero-based, so 100103 gives album 1001 and index 2. It may be null, and is left
// unchanged when no picture matches.
const DemoAlbum* FindDemoPicture(const DemoOwner& owner, const std::string& pictureId, int* index) {
  for (const DemoAlbum& album : owner.albums)
    for (size_t i = 0; i < album.pictures.size(); ++i)
      if (album.pictures[i].id == pictureId) {
        if (index) *index = static_cast<int>(i);
        return &album;
      }
  return nullptr;
}

}  // namespace moque::emulator
