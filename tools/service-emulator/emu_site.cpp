/*
 * Builds page handlers that answer one host from a lookup function. A request's target passes
 * through SiteTarget to the lookup; a page that is found is sent with its own status, a picture
 * path without a page is declined with false, and the rest gets the 404 body. FixtureSite and
 * BuiltSite differ in the lookup they hand to SiteHandler: one reads a file at each request, the
 * other copies text held in memory. Their tables are const and held by shared pointer, so copies
 * of a handler use the same table.
 */
#include "emu_site.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "emu_pages.h"

namespace moque::emulator {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string SiteTarget(const std::string& target) {
  const std::string raw = target.substr(0, target.find('#'));
  std::string decoded;
  decoded.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // Two characters must follow the "%": "%41" becomes "A", while "%4" at the end or "%zz" stays
    // as it stands. A "+" is kept too.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      int high = HexValue(raw[i + 1]), low = HexValue(raw[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += raw[i];
  }
  return decoded;
}

std::string WithHost(std::string text, const std::string& host) {
  static const std::string placeholder = "{host}";
  // The search goes on behind the inserted host, so a host that itself held "{host}" could not
  // keep this loop running forever.
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + host.size()))
    text.replace(at, placeholder.size(), host);
  return text;
}

PageHandler SiteHandler(const std::string& host, const std::string& contentType, SiteLookup lookup,
                        const std::string& notFoundBody) {
  // The configured host is lowered once here, but request.host is compared as it comes, so it has
  // to arrive in lower case.
  return [host = Lower(host), contentType, lookup = std::move(lookup), notFoundBody](
             const SeenRequest& request, httplib::Response& response) {
    if (request.host != host) return false;
    const std::string target = SiteTarget(request.target);
    if (std::optional<SitePage> page = lookup(target)) {
      SetPage(response, page->body, page->status == 200 ? contentType : "text/plain", page->status);
      return true;
    }
    // Asked only after the lookup, so a picture path listed in the table is still served from it.
    if (IsPicturePath(TargetPath(target))) return false;
    SetPage(response, notFoundBody, contentType, 404);
    return true;
  };
}

PageHandler FixtureSite(const std::string& host, const std::string& contentType,
                        std::map<std::string, std::string> files, const std::string& notFoundFile) {
  auto table = std::make_shared<const std::map<std::string, std::string>>(std::move(files));
  SiteLookup lookup = [table, host](const std::string& target) -> std::optional<SitePage> {
    auto it = table->find(target);
    if (it == table->end()) return std::nullopt;
    std::string body = ReadFixture(it->second);
    // An empty file counts as missing too.
    if (body.empty()) return SitePage{500, "missing fixture: " + it->second + "\n"};
    return SitePage{200, WithHost(std::move(body), host)};
  };
  return SiteHandler(host, contentType, std::move(lookup), WithHost(ReadFixture(notFoundFile), host));
}

PageHandler BuiltSite(const std::string& host, const std::string& contentType,
                      std::map<std::string, std::string> pages, const std::string& notFoundBody) {
  auto table = std::make_shared<const std::map<std::string, std::string>>(std::move(pages));
  SiteLookup lookup = [table](const std::string& target) -> std::optional<SitePage> {
    auto it = table->find(target);
    if (it == table->end()) return std::nullopt;
    return SitePage{200, it->second};
  };
  return SiteHandler(host, contentType, std::move(lookup), notFoundBody);
}

}  // namespace moque::emulator
