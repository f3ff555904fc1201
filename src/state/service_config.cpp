// The services file: hosts, API key and routing over built-in defaults.
#include "state/service_config.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <sstream>
#include <vector>

#include "state/profile_file.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {
namespace {

constexpr std::streamsize kMaxServicesBytes = 1 << 20;

// "\r" is trimmed too because getline splits at "\n" only and leaves it at the end of lines from
// CRLF files.
std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of(" \t\r");
  return text.substr(b, e - b + 1);
}

// One row ties a section and key to the ServiceConfig member they set. The loader walks this
// table, so a setting without a row is ignored like any unknown key.
struct KeyField {
  const char* section;
  const char* key;
  std::string ServiceConfig::*field;
};

const std::vector<KeyField>& Fields() {
  static const std::vector<KeyField> fields = {
      {"51", "home", &ServiceConfig::home51},
      {"163", "domain", &ServiceConfig::domain163},
      {"163", "call_id", &ServiceConfig::callId163},
      {"yupoo", "api_host", &ServiceConfig::yupooApiHost},
      {"yupoo", "api_key", &ServiceConfig::yupooApiKey},
      {"yupoo", "user_host", &ServiceConfig::yupooUserHost},
      {"yupoo", "pic_numbered", &ServiceConfig::yupooPicNumbered},
      {"yupoo", "pic_plain", &ServiceConfig::yupooPicPlain},
      {"VIPyupoo", "host", &ServiceConfig::vipHost},
      {"VIPyupoo", "album_host", &ServiceConfig::vipAlbumHost},
      {"google", "host", &ServiceConfig::googleHost},
      {"baidu", "host", &ServiceConfig::baiduHost},
      {"sohu", "host", &ServiceConfig::sohuHost},
      {"network", "connect_to", &ServiceConfig::connectTo},
  };
  return fields;
}

std::string Message(const std::string& path, const std::string& what) {
  return "服务配置文件 " + Utf8ToGbk(path) + " " + what + "，使用内置设置";
}

}  // namespace

bool ValidConnectTo(const std::string& value) {
  // The last colon separates the port, so "[::1]:8080" splits into "[::1]" and "8080". An IPv6
  // host without brackets fails the final check, which allows no colon.
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string host = value.substr(0, colon);
  const std::string port = value.substr(colon + 1);
  // At most five digits, so stol cannot overflow and throw; the largest value it sees is 99999.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const long number = std::stol(port);
  if (number < 1 || number > 65535) return false;
  // The first character after "[" that is not an address character has to be the closing bracket
  // at the very end: in "[::1]" that is index 4, size 5 less 1. "[]" fails on its size.
  if (host.front() == '[') return host.size() > 2 && host.back() == ']' &&
                                 host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  return host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
         std::string::npos;
}

ServiceConfig ServiceConfig::Defaults() {
  ServiceConfig c;
  c.home51 = "photo.51.com";
  c.domain163 = "photo.163.com";
  c.callId163 = "9_r_d_6_Kt_58";
  c.yupooApiHost = "www.yupoo.com";
  c.yupooApiKey = "9daa4a16877e39afd7385ea74e37aa1b";
  c.yupooUserHost = "yupoo.com";
  // The two picture hosts differ only in a 0 at the end of the first label.
  c.yupooPicNumbered = "pic0.yupoo.com";
  c.yupooPicPlain = "pic.yupoo.com";
  c.vipHost = "v.yupoo.com";
  c.vipAlbumHost = "photo.yupoo.com";
  c.googleHost = "picasaweb.google.com";
  c.baiduHost = "hi.baidu.com";
  c.sohuHost = "pp.sohu.com";
  return c;
}

// The file counts as a whole or not at all: values go into a copy of the defaults, and any failure
// returns the untouched defaults, even when earlier lines had been accepted.
ServiceConfig LoadServiceConfig(const std::string& path, std::string* error, std::string* reason) {
  const ServiceConfig defaults = ServiceConfig::Defaults();
  auto fail = [&](const std::string& what, const std::string& english) {
    if (error != nullptr) *error = Message(path, what);
    if (reason != nullptr) *reason = english;
    return defaults;
  };
  auto badLine = [&](int number) {
    return fail("第 " + std::to_string(number) + " 行无法解析", "line " + std::to_string(number) + " cannot be parsed");
  };
  // Both texts are emptied up front, so a caller that reuses its strings sees no message from an
  // earlier load.
  if (error != nullptr) error->clear();
  if (reason != nullptr) reason->clear();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return fail("无法读取", std::string("cannot be read: ") + std::strerror(errno));
  // This check precedes the open because opening a FIFO for reading would block until a writer
  // came.
  if (!S_ISREG(st.st_mode)) return fail("无法读取", "cannot be read: not a regular file");
  if (st.st_size > kMaxServicesBytes) return fail("过大", "is larger than 1 MiB");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("无法读取", std::string("cannot be read: ") + std::strerror(errno));
  std::string content(static_cast<size_t>(st.st_size), '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  // If the file shrank after stat, the unread tail of the buffer is still zero bytes. Cutting to
  // gcount keeps them from being parsed as a line holding NULs.
  content.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) return fail("无法读取", "cannot be read");

  if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);  // an editor's UTF-8 mark

  ServiceConfig config = defaults;
  std::string section;
  std::istringstream lines(content);
  std::string raw;
  int number = 0;
  while (std::getline(lines, raw)) {
    ++number;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.find('\0') != std::string::npos) return badLine(number);
    if (line[0] == '[') {
      // Stricter than the settings file: "[yupoo" without its bracket refuses the whole file. "[]"
      // passes but leaves the section empty, so a key line after it is refused below.
      if (line.back() != ']') return badLine(number);
      section = Trim(line.substr(1, line.size() - 2));
      continue;
    }
    size_t eq = line.find('=');
    // A key before any section header is an error too, not an unknown key to skip.
    if (eq == std::string::npos || section.empty()) return badLine(number);
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    // Unknown sections and keys are ignored; an empty value keeps the built-in one.
    if (value.empty()) continue;
    for (const KeyField& f : Fields()) {
      if (CompareText(section, f.section, false) == 0 && CompareText(key, f.key, false) == 0) {
        // connect_to is the one value checked for its form; the others are taken as written. When
        // a key is repeated, the later line wins.
        if (f.field == &ServiceConfig::connectTo && !ValidConnectTo(value))
          return fail("第 " + std::to_string(number) + " 行 connect_to 无效",
                      "line " + std::to_string(number) + ": connect_to must be host:port with a port from 1 to 65535");
        config.*(f.field) = value;
        break;
      }
    }
  }
  return config;
}

ServiceConfig LoadServiceConfigFromEnvironment(std::string* error, std::string* reason, std::string* path) {
  if (error != nullptr) error->clear();
  if (reason != nullptr) reason->clear();
  if (path != nullptr) path->clear();
  std::string file;
  struct stat st {};
  // A file named by MOQUE_SERVICES is used without looking whether it exists, so a wrong name ends
  // in an error message. services.ini is optional: when it is absent, the defaults come back with
  // no error.
  if (const char* named = getenv("MOQUE_SERVICES"); named != nullptr && *named != '\0') file = named;
  else if (std::string beside = ProgramFolder() + "/services.ini"; stat(beside.c_str(), &st) == 0) file = beside;
  if (file.empty()) return ServiceConfig::Defaults();
  // Set before loading, so the caller learns which file was tried even when it is refused.
  if (path != nullptr) *path = file;
  return LoadServiceConfig(file, error, reason);
}

// The value is handed on even when empty, which stands for a direct connection.
void ApplyServiceConfig(const ServiceConfig& config) { SetConnectTo(config.connectTo); }

}  // namespace moque
