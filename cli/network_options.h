// The options every command that reads pages takes for the network: the user's cookies and
// the proxy. They are put in place after the settings file's, so they win over them.
#pragma once
#include <string>

namespace CLI {
class App;
}

namespace moque::cli {

class Console;

struct NetworkOptions {
  std::string cookiesFile;         // --cookies FILE
  std::string cookiesFromBrowser;  // --cookies-from-browser BROWSER[:PROFILE]
  std::string proxy;               // --proxy URL
  bool sendCookies = false;        // send --send-cookies
};

// handOff: the command hands pictures to the download manager (--send-cookies).
void AddNetworkOptions(CLI::App* command, NetworkOptions& options, bool handOff = false);

// A usage error's message for values that can never work ("" when none); checked before
// anything is read.
std::string NetworkOptionsProblem(const NetworkOptions& options);

// Loads the cookies and sets the proxy. -1 when done, else the exit status (the reason is on
// standard error by then). Cookies given here replace those of the settings file.
int ApplyNetworkOptions(const NetworkOptions& options, Console& console);

}  // namespace moque::cli
