/*
 * Settings are read into a table of addresses and secret files, then each address to use is looked
 * up in that table for its secret. The table is consulted even for addresses the caller gave, so a
 * daemon named in both places keeps its own secret file.
 */
#include "export/aria2_endpoints.h"

#include <algorithm>

#include "export/aria2_handoff.h"
#include "state/profile_file.h"
#include "text/text_ops.h"

namespace moque {

namespace {

std::string EndpointKey(int number) { return number == 1 ? "aria2" : "aria2_" + std::to_string(number); }

}  // namespace

bool Aria2Endpoints(AppState& state, const std::vector<std::string>& given, std::vector<Aria2Endpoint>* endpoints,
                    std::string* error) {
  endpoints->clear();
  // The daemons the settings name, with the secret file each may have of its own.
  std::vector<std::pair<std::string, std::string>> known;  // address (UTF-8), secret file setting (GBK)
  for (int number = 1; number <= kMaxAria2Endpoints; ++number) {
    std::string address = number == 1 ? Aria2EndpointSetting(state)
                                      : GbkToUtf8(TrimSpaces(ReadSetting(state, EndpointKey(number))));
    // A gap does not end the list: with "aria2_2" empty, "aria2_3" is still read.
    if (address.empty()) continue;
    known.emplace_back(address, number == 1 ? std::string() : TrimSpaces(ReadSetting(state, "aria2secretfile_" + std::to_string(number))));
  }
  std::vector<std::string> addresses = given;
  if (addresses.empty())
    for (const auto& entry : known) addresses.push_back(entry.first);

  std::string common;
  bool commonRead = false;
  for (const std::string& address : addresses) {
    // Compared as exact text, so two spellings of one address count as two daemons.
    if (std::any_of(endpoints->begin(), endpoints->end(), [&](const Aria2Endpoint& e) { return e.url == address; }))
      continue;
    Aria2Endpoint endpoint{address, ""};
    // The first entry with this address decides, even if a later duplicate names a secret file.
    const auto own = std::find_if(known.begin(), known.end(), [&](const auto& entry) { return entry.first == address; });
    if (own != known.end() && !own->second.empty()) {
      if (!ReadAria2SecretFile(own->second, &endpoint.secret, error)) return false;
    } else {
      // Loaded at most once, and only when some daemon lacks its own file.
      if (!commonRead && !LoadAria2Secret(state, &common, error)) return false;
      commonRead = true;
      endpoint.secret = common;
    }
    endpoints->push_back(std::move(endpoint));
  }
  return true;
}

}  // namespace moque
