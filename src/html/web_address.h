// Addresses of web pages and their pictures: which texts are page addresses, how a link on a
// page resolves against it, and how characters beyond ASCII travel (percent-encoded UTF-8,
// as browsers send them, so no conversion of texts can change an address).
#pragma once
#include <string>

namespace moque {

// An http:// or https:// address with a host (scheme in any case).
bool IsWebAddress(const std::string& address);
// The host of an address, lower case, without user, password or port ("" when none).
std::string HostOf(const std::string& address);
// Whether two addresses are of one site: the same host, or hosts of one registrable domain
// (www.example.com and img.example.com; not a.github.io and b.github.io).
bool SameSite(const std::string& first, const std::string& second);
// ref resolved against base (RFC 3986, section 5.2): "..", "//host", "?q" and the like; the
// fragment dropped. Tabs and line breaks are removed and outer spaces trimmed first, as
// browsers do; scheme and host come out lower case. "" when base is no absolute address and
// ref is none either.
std::string ResolveAddress(const std::string& base, const std::string& ref);
// Bytes of 0x80 and above, controls and spaces as %XX; everything else unchanged, but for a
// host beyond ASCII (written so or percent-encoded), which becomes its IDNA ("xn--") name.
std::string PercentEncodeAddress(const std::string& address);
// %XX escapes decoded (malformed ones kept as they are).
std::string PercentDecode(const std::string& text);
// Whether the path of an address names a picture file: jpg, jpeg, png, gif, webp, avif or
// bmp, in any case; the query does not count.
bool IsPictureAddress(const std::string& address);
// The address as a Referer names it: without user information, as browsers send it, so a
// page's password never travels to the hosts of its pictures.
std::string RefererOf(const std::string& address);
// The path of an address without its query ("/" when it has none).
std::string AddressPath(const std::string& address);
// The last non-empty segment of the path, percent-decoded ("" for the root).
std::string LastPathPart(const std::string& address);

}  // namespace moque
