// Service hosts, the Yupoo API key and the 163 call identifier: configuration values with
// built-in defaults, overridable by a services file.
#pragma once
#include <string>

namespace moque {

struct ServiceConfig {
  std::string home51;          // [51] home
  std::string domain163;       // [163] domain (users have sub-domains of it)
  std::string callId163;       // [163] call_id
  std::string yupooApiHost;    // [yupoo] api_host
  std::string yupooApiKey;     // [yupoo] api_key
  std::string yupooUserHost;   // [yupoo] user_host
  std::string yupooPicNumbered;  // [yupoo] pic_numbered
  std::string yupooPicPlain;     // [yupoo] pic_plain
  std::string vipHost;         // [VIPyupoo] host
  std::string vipAlbumHost;    // [VIPyupoo] album_host
  std::string googleHost;      // [google] host
  std::string baiduHost;       // [baidu] host
  std::string sohuHost;        // [sohu] host
  std::string connectTo;       // [network] connect_to, "" = direct

  static ServiceConfig Defaults();
};

// Reads a services file over the defaults. On a file that cannot be read or parsed (a
// connect_to that is not host:port with a port from 1 to 65535 included), *error gets a
// clear message (GBK) and the defaults come back; otherwise it is emptied. *reason gets the
// same in English without the file's name (for the command line), or is emptied.
ServiceConfig LoadServiceConfig(const std::string& path, std::string* error, std::string* reason = nullptr);
// MOQUE_SERVICES, else services.ini in the program's folder, else the defaults. *path
// names the file read ("" for none).
ServiceConfig LoadServiceConfigFromEnvironment(std::string* error, std::string* reason = nullptr,
                                               std::string* path = nullptr);
// A connect_to value: host:port (an IPv6 host in brackets), port 1-65535.
bool ValidConnectTo(const std::string& value);
// Routes the HTTP layer as the configuration says (connect_to).
void ApplyServiceConfig(const ServiceConfig& config);

}  // namespace moque
