#include "emu_pages.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace moque::emulator {

std::string TargetPath(const std::string& target) {
  size_t q = target.find('?');
  return q == std::string::npos ? target : target.substr(0, q);
}

static bool FindQueryValue(const std::string& target, const std::string& key, std::string* value) {
  size_t q = target.find('?');
  if (q == std::string::npos) return false;
  size_t pos = q + 1;
  while (pos <= target.size()) {
    size_t end = target.find('&', pos);
    if (end == std::string::npos) end = target.size();
    std::string pair = target.substr(pos, end - pos);
    size_t eq = pair.find('=');
    std::string name = eq == std::string::npos ? pair : pair.substr(0, eq);
    if (name == key) {
      if (value) *value = eq == std::string::npos ? "" : pair.substr(eq + 1);
      return true;
    }
    pos = end + 1;
  }
  return false;
}

std::string QueryValue(const std::string& target, const std::string& key) {
  std::string value;
  FindQueryValue(target, key, &value);
  return value;
}

bool HasQueryKey(const std::string& target, const std::string& key) { return FindQueryValue(target, key, nullptr); }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsPicturePath(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* ext : {".jpg", ".jpeg", ".png", ".gif", ".bmp"})
    if (EndsWith(lower, ext)) return true;
  return false;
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
  if (body.empty()) {
    SetPage(response, "missing fixture: " + relativePath + "\n", "text/plain", 500);
    return;
  }
  SetPage(response, body, contentType);
}

std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace moque::emulator
