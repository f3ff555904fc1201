/*
 * Puts cookies into libcurl's cookie store, reads them back out and works out which of them an
 * address would get. No cookie is kept in this code: each operation on the store borrows an easy
 * handle joined to the process-wide share, so any handle sees the same cookies. They cross that
 * border as tab-separated lines, built by CookieLine on the way in and parsed by StoredCookies on
 * the way out. Loading a file and building a header both work on the snapshot StoredCookies gives.
 */
#include "http/cookie_store.h"

#include <libpsl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "http/curl_support.h"

namespace moque {
namespace {

// Empty fields are kept, so "a\t\tb" gives three. A cookie line that ends in a tab, its value
// being empty, thus still has its last field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A tab counts as a control byte here, so no accepted field can shift the ones after it or start a
// new line.
bool Carriable(const std::string& text) { return !detail::HasControlBytes(text); }

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// RFC 6265 path-match: the same path, or one below the cookie's.
bool PathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  // Equal lengths are tested first, so the last index stays inside requestPath. Cookie path "/doc"
  // matches "/doc/a" but not "/docs".
  return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// Lowers only the cookie's domain: the host must come in lower case already.
bool DomainMatches(const std::string& host, const Cookie& cookie) {
  const std::string domain = Lower(cookie.domain);
  if (host == domain) return true;
  return cookie.includeSubdomains && host.size() > domain.size() &&
         host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

// The system's current list (the publicsuffix package), else the one built into libpsl.
const psl_ctx_t* PublicSuffixes() {
  // Loaded once, on first use, and kept until the process ends.
  static const psl_ctx_t* suffixes = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  return suffixes;
}

// A cookie for every host under a public suffix (".co.uk", ".com") would reach every site
// there: browsers refuse such a cookie, and so does this store. A cookie of one host only
// stays, even where that host is itself on the list (a site on github.io's own name).
bool ForPublicSuffix(const Cookie& cookie) {
  if (!cookie.includeSubdomains) return false;
  const psl_ctx_t* suffixes = PublicSuffixes();
  const std::string domain = Lower(cookie.domain);
  // Without the no-star flag, libpsl's implied "*" rule would count every unlisted single-label
  // name, such as an intranet host, as a public suffix. With no list at all, nothing is refused.
  return suffixes && psl_is_public_suffix2(suffixes, domain.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

}  // namespace

// Does not check the fields itself; AddCookies does so before calling it. A subdomain cookie a=1
// for example.com without expiry becomes ".example.com\tTRUE\t/\tFALSE\t0\ta\t1".
std::string CookieLine(const Cookie& cookie) {
  std::string line = cookie.httpOnly ? "#HttpOnly_" : "";
  line += (cookie.includeSubdomains ? "." : "") + cookie.domain;
  line += cookie.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
  line += (cookie.path.empty() ? "/" : cookie.path) + (cookie.secure ? "\tTRUE\t" : "\tFALSE\t");
  line += std::to_string(cookie.expires) + "\t" + cookie.name + "\t" + cookie.value;
  return line;
}

bool LoadCookieFile(const std::string& path, std::string* error, int* added) {
  // A directory or a pipe would be taken as an empty file or hang the start: only a file
  // that can be read is handed on.
  struct stat info {};
  FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    // errno is taken before later calls can change it; 0 stands for a file that did open.
    const int why = probe ? 0 : errno;
    if (probe) std::fclose(probe);
    *error = "cannot read the cookie file " + path + ": " + (why ? std::strerror(why) : "not a regular file");
    return false;
  }
  std::fclose(probe);
  const size_t before = StoredCookies().size();
  detail::CurlEasy easy = detail::NewEasyHandle();
  if (!easy) {
    *error = "out of memory";
    return false;
  }
  // libcurl reads "-" as standard input: the name goes as an absolute path.
  std::error_code ignored;
  const std::string absolute = std::filesystem::absolute(path, ignored).string();
  curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, absolute.c_str());
  // COOKIEFILE only names the file; RELOAD makes libcurl read it now, without a transfer.
  curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "RELOAD");
  // libcurl takes a file's lines as they stand: those for a public suffix go again.
  std::vector<Cookie> stored = StoredCookies();
  if (std::any_of(stored.begin(), stored.end(), ForPublicSuffix)) {
    // The store is emptied and the remaining cookies put back, which happens only when a
    // public-suffix cookie was found. AddCookies applies its own checks to them again.
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
    stored.erase(std::remove_if(stored.begin(), stored.end(), ForPublicSuffix), stored.end());
    AddCookies(stored);
  }
  const size_t after = StoredCookies().size();
  // The store can end up smaller than before, and the unsigned difference would then wrap. A
  // cookie that replaces a stored one adds nothing: 3 stored and a file of 2, one a replacement,
  // gives 1.
  if (added) *added = static_cast<int>(after > before ? after - before : 0);
  return true;
}

int AddCookies(const std::vector<Cookie>& cookies, int* tooLarge) {
  // Reset before the handle is asked for, so the count is defined even when none can be had.
  if (tooLarge) *tooLarge = 0;
  detail::CurlEasy easy = detail::NewEasyHandle();
  if (!easy) return 0;
  int taken = 0;
  for (const Cookie& cookie : cookies) {
    // The limit itself still passes: a 96-byte name with a 4000-byte value makes 4096 and is kept.
    if (cookie.name.size() + cookie.value.size() > kMaxCookieBytes) {
      if (tooLarge) ++*tooLarge;
      continue;
    }
    // CookieLine adds the leading dot itself, so the domain must come without one. A '#' in front
    // would make the line a comment or be read as the HttpOnly prefix.
    const bool usable = !cookie.domain.empty() && !cookie.name.empty() && Carriable(cookie.domain) &&
                        Carriable(cookie.path) && Carriable(cookie.name) && Carriable(cookie.value) &&
                        cookie.domain.front() != '.' && cookie.domain.find('#') != 0 && !ForPublicSuffix(cookie);
    if (!usable) continue;
    if (curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, CookieLine(cookie).c_str()) == CURLE_OK) ++taken;
  }
  return taken;
}

void ClearCookies() {
  detail::CurlEasy easy = detail::NewEasyHandle();
  if (easy) curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

std::vector<Cookie> StoredCookies() {
  std::vector<Cookie> cookies;
  detail::CurlEasy easy = detail::NewEasyHandle();
  if (!easy) return cookies;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return cookies;
  // Frees the list on return; the loop below only borrows it.
  const detail::CurlList owned(list);
  const int64_t now = static_cast<int64_t>(::time(nullptr));
  for (const curl_slist* item = list; item; item = item->next) {
    std::string line = item->data;
    Cookie cookie;
    // The prefix, 10 characters long, must go before the split, or it would stay part of the
    // domain.
    if (line.rfind("#HttpOnly_", 0) == 0) {
      cookie.httpOnly = true;
      line.erase(0, 10);
    }
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() < 7) continue;
    cookie.domain = fields[0];
    // The dot is dropped because includeSubdomains carries its meaning; CookieLine puts it back.
    if (!cookie.domain.empty() && cookie.domain.front() == '.') cookie.domain.erase(0, 1);
    cookie.includeSubdomains = fields[1] == "TRUE";
    cookie.path = fields[2];
    cookie.secure = fields[3] == "TRUE";
    cookie.expires = std::strtoll(fields[4].c_str(), nullptr, 10);
    cookie.name = fields[5];
    cookie.value = fields[6];
    // An expiry of 0 marks a session cookie, which stays. One that expires this very second is
    // already out.
    if (cookie.expires != 0 && cookie.expires <= now) continue;
    cookies.push_back(std::move(cookie));
  }
  return cookies;
}

std::string CookieHeaderFor(const std::string& address) {
  const size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string::npos) return "";
  const std::string scheme = Lower(address.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") return "";
  const size_t hostStart = schemeEnd + 3;
  // Without a path, query or fragment the search gives npos, which is cut back to the address's
  // end.
  const size_t hostEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
  std::string host = address.substr(hostStart, hostEnd - hostStart);
  // Login data ends at the last '@', and must go before the port is looked for, as "user:password"
  // holds a colon too.
  if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (!host.empty() && host.front() == '[') {
    // An IPv6 host keeps its brackets and loses its port: "[::1]:8080" becomes "[::1]". Without a
    // ']', npos + 1 wraps to 0 and the host is empty.
    host = host.substr(0, host.find(']') + 1);
  } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
    host.resize(colon);
  }
  host = Lower(host);
  // Stays "/" when a query or fragment follows the host directly; otherwise the path ends before
  // either, so "/a/b?x=1" gives "/a/b".
  std::string path = "/";
  if (hostEnd < address.size() && address[hostEnd] == '/')
    path = address.substr(hostEnd, address.find_first_of("?#", hostEnd) - hostEnd);

  std::vector<Cookie> matching;
  for (Cookie& cookie : StoredCookies())
    if (DomainMatches(host, cookie) && PathMatches(path, cookie.path) && (!cookie.secure || scheme == "https"))
      matching.push_back(std::move(cookie));
  // Stable, so cookies with paths of equal length keep the order the store listed them in.
  std::stable_sort(matching.begin(), matching.end(),
                   [](const Cookie& a, const Cookie& b) { return a.path.size() > b.path.size(); });
  std::string header;
  for (const Cookie& cookie : matching) header += (header.empty() ? "" : "; ") + cookie.name + "=" + cookie.value;
  return header;
}

}  // namespace moque
