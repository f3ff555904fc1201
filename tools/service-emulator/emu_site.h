// A service site of the emulator: pages looked up by request target on one host, either
// fixture files (with "{host}" standing for the service's host) or pages built in code.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "service_emulator.h"

namespace moque::emulator {

// The target as the site looks it up: fragment dropped, %XX escapes decoded, so a path
// holding GBK bytes matches whether the client sent them raw or escaped.
std::string SiteTarget(const std::string& target);

struct SitePage {
  int status = 200;
  std::string body;
};
// Finds the page for a target (as SiteTarget gives it); nullopt when the site has none.
using SiteLookup = std::function<std::optional<SitePage>(const std::string& target)>;

// Answers every request for host: the page found, else notFoundBody with status 404. Picture
// paths the site has no page for are left to the emulator's picture server.
PageHandler SiteHandler(const std::string& host, const std::string& contentType, SiteLookup lookup,
                        const std::string& notFoundBody);

// A site of fixture files: targets map to files under tests/fixtures. A file that cannot be
// read answers 500 naming it, so a broken table shows at once.
PageHandler FixtureSite(const std::string& host, const std::string& contentType,
                        std::map<std::string, std::string> files, const std::string& notFoundFile);

// A site of pages built in code.
PageHandler BuiltSite(const std::string& host, const std::string& contentType,
                      std::map<std::string, std::string> pages, const std::string& notFoundBody);

// text with every "{host}" replaced by host.
std::string WithHost(std::string text, const std::string& host);

}  // namespace moque::emulator
