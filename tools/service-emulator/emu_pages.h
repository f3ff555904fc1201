// Small helpers shared by the per-service page files of the emulator.
#pragma once
#include <string>
#include <vector>

#include "service_emulator.h"

namespace moque::emulator {

inline constexpr const char* kGbkHtml = "text/html; charset=gbk";
inline constexpr const char* kGbkScript = "application/x-javascript; charset=gbk";
inline constexpr const char* kUtf8Html = "text/html; charset=utf-8";
inline constexpr const char* kUtf8Xml = "text/xml; charset=utf-8";

// The path of a request target (before any '?').
std::string TargetPath(const std::string& target);
// The raw value of a query key (no decoding; "" when absent). The first occurrence wins.
std::string QueryValue(const std::string& target, const std::string& key);
bool HasQueryKey(const std::string& target, const std::string& key);
bool StartsWith(const std::string& text, const std::string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);
// True when the path ends in a picture extension (.jpg .jpeg .png .gif .bmp, any case).
bool IsPicturePath(const std::string& path);
// True for a non-empty name of letters, digits, '_', '-' and '.' without "..": safe to use
// in a fixture file name.
bool SafeFixtureName(const std::string& text);

// Answers with a page body (status 200 unless given).
void SetPage(httplib::Response& response, const std::string& body, const std::string& contentType,
             int status = 200);
// The small page for anything the emulator does not know.
void SetNotFound(httplib::Response& response);
// Answers with a fixture file; a missing fixture is a 500 naming it, so a broken table shows.
void SetFixture(httplib::Response& response, const std::string& relativePath, const std::string& contentType);

// "0123" style zero-padded decimal.
std::string Padded(int value, int width);

// GBK text with every non-ASCII character written as a \uXXXX escape (UTF-16 code units).
std::string JsonUnicodeEscape(const std::string& gbk);

// The demo data set's content, shared by the services' demo pages (texts GBK).
struct DemoPicture {
  std::string id;
  std::string title;  // may be empty
};
struct DemoAlbum {
  std::string id;
  std::string name;
  std::vector<DemoPicture> pictures;
  bool locked = false;  // a password album where the service has them
};
struct DemoOwner {
  std::string user;
  std::string nickname;
  std::vector<DemoAlbum> albums;
};
const std::vector<DemoOwner>& DemoOwners();
const DemoOwner* FindDemoOwner(const std::string& user);
const DemoAlbum* FindDemoAlbum(const DemoOwner& owner, const std::string& albumId);
// The album holding a picture id, with the picture's index; nullptr when none.
const DemoAlbum* FindDemoPicture(const DemoOwner& owner, const std::string& pictureId, int* index);

}  // namespace moque::emulator
