// The user's own cookies (a cookies.txt, a browser's cookie store) in the process-wide cookie
// store that every page request and picture transfer draws from. libcurl's cookie engine
// decides which cookies go with a request, so each goes only to its own domain and path.
// Cookie values are secrets: nothing here logs or writes them anywhere.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace moque {

struct Cookie {
  std::string domain;              // without a leading dot
  bool includeSubdomains = false;  // also sent to every host below the domain
  std::string path = "/";
  bool secure = false;             // https only
  bool httpOnly = false;
  int64_t expires = 0;             // seconds since 1970; 0 = until the program ends
  std::string name;
  std::string value;
};

// Reads a Netscape cookies.txt through libcurl's own parser. false with *error (which names
// the file, never a cookie) when it cannot be read; *added = how many cookies it gave.
bool LoadCookieFile(const std::string& path, std::string* error, int* added = nullptr);

// The largest cookie (name and value) browsers keep and send.
inline constexpr size_t kMaxCookieBytes = 4096;

// Adds cookies read elsewhere. A cookie with a field that no cookie line can carry (a tab or
// a control byte, an empty domain or name) is left out, and so is one larger than
// kMaxCookieBytes (counted in *tooLarge): no request could carry it whole. Gives how many
// were taken.
int AddCookies(const std::vector<Cookie>& cookies, int* tooLarge = nullptr);

// Forgets every cookie, those that answers set included.
void ClearCookies();

// Every cookie the store holds now, the expired ones left out.
std::vector<Cookie> StoredCookies();

// The Cookie header value ("a=1; b=2") a request to this address would carry, longest path
// first; "" when none belongs there. For handing pictures to another downloader.
std::string CookieHeaderFor(const std::string& address);

// A cookie in the tab-separated line form of cookies.txt (libcurl reads the same form).
std::string CookieLine(const Cookie& cookie);

}  // namespace moque
