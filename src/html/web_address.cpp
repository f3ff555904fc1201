/*
 * Takes addresses apart, resolves them against a page and puts them together again. Split does the
 * cutting for most functions and Join is its counterpart. IsWebAddress, HostOf and ResolveAddress
 * run Clean before Split, while RefererOf, AddressPath and the two functions built on AddressPath
 * split the text as given. A host beyond ASCII becomes its ASCII name only in
 * PercentEncodeAddress; resolving leaves it as written but for the case of ASCII letters.
 */
#include "html/web_address.h"

#include <idn2.h>
#include <libpsl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace moque {
namespace {

struct Parts {
  std::string scheme;  // lower case, "" for a relative reference
  bool hasAuthority = false;
  std::string authority;
  std::string path;
  bool hasQuery = false;
  std::string query;
};

// Touches ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass
// unchanged.
char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string text) {
  for (char& c : text) c = LowerChar(c);
  return text;
}

Parts Split(const std::string& text) {
  Parts parts;
  size_t at = 0;
  // Whichever of the four characters comes first decides: in "/a:b" the slash precedes the colon,
  // so no scheme is read.
  const size_t colon = text.find_first_of(":/?#");
  if (colon != std::string::npos && colon > 0 && text[colon] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    bool schemeChars = std::all_of(text.begin(), text.begin() + colon, [](unsigned char c) {
      return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    if (schemeChars) {
      parts.scheme = Lower(text.substr(0, colon));
      at = colon + 1;
    }
  }
  const size_t end = std::min(text.find('#', at), text.size());
  if (text.compare(at, 2, "//") == 0 && at + 2 <= end) {
    const size_t authorityEnd = std::min(text.find_first_of("/?", at + 2), end);
    parts.hasAuthority = true;
    parts.authority = text.substr(at + 2, authorityEnd - at - 2);
    at = authorityEnd;
  }
  const size_t pathEnd = std::min(text.find('?', at), end);
  parts.path = text.substr(at, pathEnd - at);
  if (pathEnd < end) {
    parts.hasQuery = true;
    parts.query = text.substr(pathEnd + 1, end - pathEnd - 1);
  }
  return parts;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(const std::string& path) {
  // For "/a/b/../c", "/a" and "/b" move to output, then "/../c" becomes "/c" and takes "/b" off
  // again, which leaves "/a/c".
  std::string input = path, output;
  while (!input.empty()) {
    if (input.rfind("../", 0) == 0) input.erase(0, 3);
    else if (input.rfind("./", 0) == 0) input.erase(0, 2);
    else if (input.rfind("/./", 0) == 0) input.erase(0, 2);
    else if (input == "/.") input = "/";
    else if (input.rfind("/../", 0) == 0 || input == "/..") {
      input = input.size() == 3 ? "/" : input.substr(3);
      // With nothing in output to take off, ".." has no effect: "/../a" gives "/a".
      const size_t slash = output.rfind('/');
      output.erase(slash == std::string::npos ? 0 : slash);
    } else if (input == "." || input == "..") input.clear();
    else {
      // A leading slash moves together with its segment, so the search for the next one starts
      // behind it.
      const size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      output += input.substr(0, next);
      input.erase(0, next == std::string::npos ? input.size() : next);
    }
  }
  return output;
}

// "/x/y" with "a" gives "/x/a". A host without a path needs the slash added, or the name would run
// into the host.
std::string Merge(const Parts& base, const std::string& refPath) {
  if (base.hasAuthority && base.path.empty()) return "/" + refPath;
  const size_t slash = base.path.rfind('/');
  return (slash == std::string::npos ? "" : base.path.substr(0, slash + 1)) + refPath;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The authority with its host part in lower case (user information left as written, and
// %XX escapes too, so that resolving an address twice changes nothing).
std::string LowerHost(std::string authority) {
  const size_t at = authority.rfind('@');
  for (size_t i = at == std::string::npos ? 0 : at + 1; i < authority.size(); ++i) {
    if (authority[i] == '%' && i + 2 < authority.size() && HexValue(authority[i + 1]) >= 0 &&
        HexValue(authority[i + 2]) >= 0)
      i += 2;
    else
      authority[i] = LowerChar(authority[i]);
  }
  return authority;
}

bool IsSpecial(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Writes the colon whatever the scheme, so ResolveAddress turns away a base without one
// beforehand.
std::string Join(const Parts& parts) {
  std::string out = parts.scheme + ":";
  if (parts.hasAuthority) out += "//" + LowerHost(parts.authority);
  // An http(s) address always has a path.
  out += parts.path.empty() && parts.hasAuthority && IsSpecial(parts.scheme) ? "/" : parts.path;
  if (parts.hasQuery) out += "?" + parts.query;
  return out;
}

// Outer spaces (and controls) trimmed, tabs and line breaks inside removed.
std::string Clean(const std::string& text) {
  // The casts matter: where char is signed, bytes of 0x80 and above would be negative and be
  // trimmed as controls.
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  if (text.find_first_of("\t\n\r", first) >= last) return text.substr(first, last - first);
  std::string out;
  out.reserve(last - first);
  for (size_t i = first; i < last; ++i)
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
  return out;
}

}  // namespace

bool IsWebAddress(const std::string& address) {
  const Parts parts = Split(Clean(address));
  return IsSpecial(parts.scheme) && parts.hasAuthority && !HostOf(address).empty();
}

std::string HostOf(const std::string& address) {
  const Parts parts = Split(Clean(address));
  std::string host = parts.authority.substr(parts.authority.rfind('@') == std::string::npos
                                                ? 0
                                                : parts.authority.rfind('@') + 1);
  if (!host.empty() && host[0] == '[') {
    // The colons inside an IPv6 literal are no port, so it is cut at its bracket. Without a "]",
    // npos + 1 wraps to 0 and the host is "".
    host = host.substr(0, std::min(host.find(']') + 1, host.size()));
  } else {
    host = host.substr(0, host.find(':'));
  }
  return Lower(host);
}

std::string ResolveAddress(const std::string& base, const std::string& ref) {
  const Parts r = Split(Clean(ref));
  // A ref with its own scheme stands alone; the base is not even looked at.
  if (!r.scheme.empty()) {
    Parts target = r;
    target.path = RemoveDotSegments(r.path);
    return Join(target);
  }
  const Parts b = Split(Clean(base));
  if (b.scheme.empty()) return "";
  Parts target;
  target.scheme = b.scheme;
  if (r.hasAuthority) {
    target.hasAuthority = true;
    target.authority = r.authority;
    target.path = RemoveDotSegments(r.path);
    target.hasQuery = r.hasQuery;
    target.query = r.query;
    return Join(target);
  }
  target.hasAuthority = b.hasAuthority;
  target.authority = b.authority;
  // "?q" keeps the base's path and replaces its query; an empty ref or a bare "#x" gives the base
  // without its fragment.
  if (r.path.empty()) {
    target.path = b.path;
    target.hasQuery = r.hasQuery || b.hasQuery;
    target.query = r.hasQuery ? r.query : b.query;
  } else {
    target.path = RemoveDotSegments(r.path[0] == '/' ? r.path : Merge(b, r.path));
    target.hasQuery = r.hasQuery;
    target.query = r.query;
  }
  return Join(target);
}

namespace {

// A host beyond ASCII (as written or percent-encoded) as the ASCII name DNS knows (IDNA
// 2008, "xn--" labels), as browsers send it; unchanged when it is none or cannot be one.
std::string AsciiHost(const std::string& host) {
  // The library reads UTF-8, so escapes are undone first: "b%C3%BCcher.de" becomes
  // "xn--bcher-kva.de".
  const std::string decoded = PercentDecode(host);
  if (std::all_of(decoded.begin(), decoded.end(), [](unsigned char c) { return c < 0x80; })) return host;
  char* ascii = nullptr;
  if (idn2_to_ascii_8z(decoded.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK) return host;
  // Copied before the library's buffer is freed.
  std::string out = Lower(ascii);
  idn2_free(ascii);
  return out;
}

// The address with its host made ASCII.
std::string WithAsciiHost(const std::string& address) {
  const size_t authority = address.find("://");
  if (authority == std::string::npos) return address;
  const size_t start = authority + 3;
  const size_t end = std::min(address.find_first_of("/?#", start), address.size());
  // Searching back from end - 1 ignores an "@" in the path or query. User information and port are
  // copied around the host unchanged.
  const size_t at = address.rfind('@', end - 1);
  const size_t hostStart = at != std::string::npos && at >= start ? at + 1 : start;
  if (hostStart < end && address[hostStart] == '[') return address;  // an IPv6 literal
  const size_t hostEnd = std::min(address.find(':', hostStart), end);
  const std::string host = address.substr(hostStart, hostEnd - hostStart);
  const std::string ascii = AsciiHost(host);
  return ascii == host ? address : address.substr(0, hostStart) + ascii + address.substr(hostEnd);
}

}  // namespace

bool SameSite(const std::string& first, const std::string& second) {
  const std::string a = HostOf(first), b = HostOf(second);
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  // Addresses by number have no domain to share.
  const auto isNumber = [](const std::string& host) {
    return host[0] == '[' || host.find_first_not_of("0123456789.") == std::string::npos;
  };
  if (isNumber(a) || isNumber(b)) return false;
  const psl_ctx_t* list = psl_builtin();
  // The pointer returned points into the host passed in, so a and b must outlive the comparison.
  // It is null for a host that is itself a public suffix; then, as without a list, only equal
  // hosts count as one site.
  const char* domainA = list ? psl_registrable_domain(list, a.c_str()) : nullptr;
  const char* domainB = list ? psl_registrable_domain(list, b.c_str()) : nullptr;
  return domainA && domainB && std::string(domainA) == domainB;
}

std::string PercentEncodeAddress(const std::string& raw) {
  static const char kHex[] = "0123456789ABCDEF";
  // The host is converted before any escaping, as its raw bytes would otherwise turn into %XX
  // below. A "%" leads here too, since the host may come percent-encoded.
  const std::string address = raw.find('%') != std::string::npos ||
                                      std::any_of(raw.begin(), raw.end(), [](unsigned char c) { return c >= 0x80; })
                                  ? WithAsciiHost(raw)
                                  : raw;
  if (std::none_of(address.begin(), address.end(), [](unsigned char c) { return c <= 0x20 || c >= 0x7F; }))
    return address;
  std::string out;
  out.reserve(address.size());
  // "%" itself is not escaped, so existing escapes survive: "a b" becomes "a%20b", and that stays
  // as it is.
  for (unsigned char c : address) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must be there, so "%4" at the end is kept. "%41" gives 4 * 16 + 1 = 65, an "A".
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      // Decoded output is not read again: "%2541" gives "%41".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string RefererOf(const std::string& address) {
  Parts parts = Split(address);
  const size_t at = parts.authority.rfind('@');
  // Without user information the address comes back exactly as given; otherwise Join rebuilds it,
  // which also drops a fragment.
  if (!parts.hasAuthority || at == std::string::npos) return address;
  parts.authority.erase(0, at + 1);
  return Join(parts);
}

std::string AddressPath(const std::string& address) {
  const Parts parts = Split(address);
  return parts.path.empty() ? "/" : parts.path;
}

bool IsPictureAddress(const std::string& address) {
  const std::string path = Lower(AddressPath(address));
  const size_t dot = path.rfind('.');
  // In "/v1.2/file" a slash follows the last dot, so the dot belongs to a folder and there is no
  // extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  const std::string ext = path.substr(dot + 1);
  for (const char* picture : {"jpg", "jpeg", "png", "gif", "webp", "avif", "bmp"})
    if (ext == picture) return true;
  return false;
}

std::string LastPathPart(const std::string& address) {
  std::string path = AddressPath(address);
  while (!path.empty() && path.back() == '/') path.pop_back();
  // Decoding comes after the cut, so an escaped slash does not split the part: "/x/a%2Fb" gives
  // "a/b".
  return PercentDecode(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
}

}  // namespace moque
