/*
 * Declares the cookie and proxy options, checks their values and puts them into effect for the
 * whole process. The steps belong in that order: parsing fills NetworkOptions,
 * NetworkOptionsProblem refuses malformed values without loading anything, and ApplyNetworkOptions
 * then changes the shared proxy and cookie state that later requests use.
 */
#include "network_options.h"

#include <CLI/CLI.hpp>

#include "commands.h"
#include "console.h"
#include "cookies/browser_cookies.h"
#include "http/cookie_store.h"
#include "http/http_client.h"

namespace moque::cli {

void AddNetworkOptions(CLI::App* command, NetworkOptions& options, bool handOff) {
  command->add_option("--cookies", options.cookiesFile, "Send the cookies of this Netscape cookies.txt file")
      ->type_name("FILE");
  command->add_option("--cookies-from-browser", options.cookiesFromBrowser,
                      "Send the cookies of a browser profile: firefox, chromium or chrome, optionally :PROFILE "
                      "(a name or a folder)")
      ->type_name("BROWSER[:PROFILE]");
  command->add_option("--proxy", options.proxy,
                      "Proxy for pages and pictures: http://, https://, socks5:// or socks5h://HOST:PORT "
                      "(default: http_proxy, https_proxy, all_proxy, no_proxy)")
      ->type_name("URL");
  if (handOff)
    command->add_flag("--send-cookies", options.sendCookies,
                      "Hand each picture's cookies to the download manager too (it may keep them)");
}

// Only the form of the values is judged, so a cookie file that can't be loaded shows up later, in
// ApplyNetworkOptions. The proxy is tested first, and just one problem is reported at a time.
std::string NetworkOptionsProblem(const NetworkOptions& options) {
  // The address is not repeated: it may carry a password.
  if (!options.proxy.empty() && !ValidProxyAddress(options.proxy))
    return "--proxy must be an http://, https://, socks5:// or socks5h:// address with a host and a port from 1 to "
           "65535";
  // The parsed source is thrown away; the call is made for its verdict and its error text.
  BrowserSource source;
  std::string error;
  if (!options.cookiesFromBrowser.empty() && !ParseBrowserSource(options.cookiesFromBrowser, &source, &error))
    return "--cookies-from-browser: " + error;
  return "";
}

int ApplyNetworkOptions(const NetworkOptions& options, Console& console) {
  if (!options.proxy.empty()) SetProxy(options.proxy);
  // Without a cookie option the function returns before ClearCookies, so cookies already loaded
  // from the settings stay in use.
  if (options.cookiesFile.empty() && options.cookiesFromBrowser.empty()) return -1;
  // Cleared once, ahead of both loads: a second clearing between them would drop the file's
  // cookies when both options are given.
  ClearCookies();
  std::string error;
  int added = 0;
  if (!options.cookiesFile.empty()) {
    if (!LoadCookieFile(options.cookiesFile, &error, &added)) {
      console.Error("moque-cli: --cookies: " + error);
      return kExitUsage;
    }
    // A readable file without usable cookies is only a warning, and the run goes on; a failed load
    // ends it with kExitUsage.
    if (added == 0) console.Error("moque-cli: " + options.cookiesFile + " holds no cookie that can be used");
  }
  if (!options.cookiesFromBrowser.empty()) {
    if (!LoadBrowserCookies(options.cookiesFromBrowser, &error, &added)) {
      console.Error("moque-cli: --cookies-from-browser " + options.cookiesFromBrowser + ": " + error);
      return kExitUsage;
    }
    if (added == 0) console.Error("moque-cli: the " + options.cookiesFromBrowser + " profile holds no cookie");
  }
  return -1;
}

}  // namespace moque::cli
