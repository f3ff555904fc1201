// The hand-off to the download manager: aria2 reached over its JSON-RPC interface.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/handoff_pictures.h"

namespace moque {

struct AppState;

inline constexpr const char* kDefaultAria2Endpoint = "http://127.0.0.1:6800/jsonrpc";
inline constexpr const char* kAria2SecretVariable = "MOQUE_ARIA2_SECRET";
// aria2 refuses requests over 2 MB by default; stay well under that.
inline constexpr size_t kMaxRpcRequestBytes = 1024 * 1024;
// Room for aria2's ".aria2" control file beside the longest name a file system takes.
inline constexpr size_t kMaxOutNameBytes = 240;

// The "aria2" setting, or the default.
std::string Aria2EndpointSetting(AppState& state);

// The RPC secret from MOQUE_ARIA2_SECRET, else from the file named by "aria2secretfile".
// false with *error set when that file cannot be used (missing, not a regular file, not
// owned by this user, or readable or writable by others). The message never holds the secret.
bool LoadAria2Secret(AppState& state, std::string* secret, std::string* error);
// The secret in the file a setting names (GBK path), with the same checks.
bool ReadAria2SecretFile(const std::string& fileSetting, std::string* secret, std::string* error);

// ".jpg" for ".../a.jpg?x=1"; "" when the address's last path piece has no short
// letters-and-digits extension.
std::string AddressExtension(const std::string& address);
// aria2's "out" option for a picture (UTF-8): the title made into a file name plus the
// address's extension; "" when the title gives no name (aria2 then names the file itself).
std::string Aria2OutName(const std::string& title, const std::string& address);

// One aria2.addUri call for system.multicall (texts GBK, converted here).
// referer: the page the picture was found on; "" = the picture's own address.
// cookieHeader: the Cookie value to send with it (UTF-8); "" = none.
nlohmann::json AddUriCall(const std::string& token, const std::string& address, const std::string& title,
                          const std::string& folder, const std::string& referer = "",
                          const std::string& cookieHeader = "");

// The same for a picture of a hand-off: into its folder, under its name where it has one.
nlohmann::json AddUriCall(const std::string& token, const FarmPicture& picture, const std::string& cookieHeader = "");

// system.multicall requests carrying the calls in order, each request at most maxBytes when
// serialized. A call too big to fit any request is left out; *leftOut counts those, and
// *members (when given) holds for each request the indexes of the calls it carries.
std::vector<nlohmann::json> MulticallBatches(const std::vector<nlohmann::json>& calls, size_t maxBytes,
                                             int* leftOut = nullptr,
                                             std::vector<std::vector<size_t>>* members = nullptr);

enum class HandOffStatus { NothingToSend, Unreachable, Sent };
struct HandOffResult {
  HandOffStatus status = HandOffStatus::NothingToSend;
  int pictures = 0;  // tasks offered
  int accepted = 0;  // tasks the download manager took (a download id came back)
  std::string error;  // Unreachable: what the endpoint or the transport said ("Unauthorized")
};
struct HandOffOptions {
  std::optional<std::string> endpoint;  // instead of the "aria2" setting
  // Hand each picture the cookies that belong to its address; nullopt = the "send_cookies"
  // setting ("1" sends). Off by default: the download manager may keep or show them.
  std::optional<bool> sendCookies;
  // The pictures with their folders and names (HandOffPictures); nullopt = every row, into
  // the save folder under its title.
  std::optional<std::vector<FarmPicture>> pictures;
};
// 按钮_迅雷: every picture row becomes one aria2 download.
HandOffResult SendToThunder(AppState& state, const HandOffOptions& options = {});

}  // namespace moque
