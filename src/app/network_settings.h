// The network settings of the settings file: the proxy and the user's cookies.
#pragma once

namespace moque {

struct AppState;

// "proxy" (an http, https, socks5 or socks5h address; empty = the environment's),
// "cookies" (a cookies.txt file) and "cookies_from_browser" (firefox[:PROFILE],
// chromium[:PROFILE], chrome[:PROFILE]). What cannot be used is said in the information box
// and left out; the run goes on without it.
void LoadNetworkSettings(AppState& state);

}  // namespace moque
