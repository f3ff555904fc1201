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

// Reads a services file over the defaults. On a file that cannot be read or parsed,
// *error gets a clear message (GBK) and the defaults come back; otherwise it is emptied.
ServiceConfig LoadServiceConfig(const std::string& path, std::string* error);
// MOQUE_SERVICES, else services.ini in the program's folder, else the defaults.
ServiceConfig LoadServiceConfigFromEnvironment(std::string* error);
// Routes the HTTP layer as the configuration says (connect_to).
void ApplyServiceConfig(const ServiceConfig& config);

}  // namespace moque
