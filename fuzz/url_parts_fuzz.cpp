// Address parsing over arbitrary texts: no crash, and the shapes the request relies on.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "http/http_client.h"

namespace {

// A two-byte character keeps both its bytes under a case change, so only ASCII is checked.
bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool HasUpperAscii(const std::string& text) {
  for (char c : text)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Addresses are texts: they end at the first zero byte.
  std::string address(reinterpret_cast<const char*>(data), size);
  address.resize(address.find('\0') == std::string::npos ? address.size() : address.find('\0'));

  const bool ascii = IsAscii(address);
  const std::string server = moque::UrlServer(address);
  if (ascii) CHECK(!HasUpperAscii(server));
  moque::UrlPort(address);
  const std::string path = moque::UrlPath(address);
  CHECK(!path.empty() && path[0] == '/');
  const std::string host = moque::UrlHost(address), hostWithPort = moque::UrlHost(address, true);
  if (ascii) CHECK(!HasUpperAscii(host) && !HasUpperAscii(hostWithPort));
  return 0;
}
