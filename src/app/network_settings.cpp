/*
 * Hands the proxy and the cookies named in the settings file to the request layer. Each value is
 * trimmed and turned from GBK into UTF-8 first. A value that fails is logged and the next one is
 * still tried, the cookie file before the browser.
 */
#include "app/network_settings.h"

#include <string>

#include "cookies/browser_cookies.h"
#include "http/cookie_store.h"
#include "http/http_client.h"
#include "state/app_state.h"
#include "state/profile_file.h"
#include "text/text_ops.h"

namespace moque {

void LoadNetworkSettings(AppState& state) {
  const std::string proxy = GbkToUtf8(TrimSpaces(ReadSetting(state, "proxy")));
  // The address is not shown: it may carry a password.
  if (!SetProxy(proxy)) {
    // The empty address returns the choice to the environment's proxy, so a refused setting does
    // not stop the start.
    SetProxy("");
    LogLine(state, "设置 proxy 不是可用的代理地址（http、https、socks5 或 socks5h），已忽略");
  }

  const std::string file = GbkToUtf8(TrimSpaces(ReadSetting(state, "cookies")));
  const std::string browser = GbkToUtf8(TrimSpaces(ReadSetting(state, "cookies_from_browser")));
  std::string error;
  int added = 0;
  if (!file.empty()) {
    if (LoadCookieFile(file, &error, &added)) LogLine(state, "已从 Cookie 文件载入 " + std::to_string(added) + " 个 Cookie");
    else LogLine(state, "Cookie 文件未能载入：" + Utf8ToGbk(error));
  }
  if (!browser.empty()) {
    if (LoadBrowserCookies(browser, &error, &added))
      LogLine(state, "已从浏览器载入 " + std::to_string(added) + " 个 Cookie");
    else
      LogLine(state, "浏览器的 Cookie 未能载入：" + Utf8ToGbk(error));
  }
}

}  // namespace moque
