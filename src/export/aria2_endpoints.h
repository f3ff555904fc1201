// The aria2 daemons a hand-off goes to, each with its secret.
#pragma once
#include <string>
#include <vector>

#include "export/aria2_farm.h"

namespace moque {

struct AppState;

// Settings beyond the first daemon ("aria2"): "aria2_2" to "aria2_16".
inline constexpr int kMaxAria2Endpoints = 16;

// The daemons: the addresses given (UTF-8), else the "aria2" setting (or the default address)
// and "aria2_2".."aria2_16". A daemon's own secret is in the file named by the matching
// "aria2secretfile_N" setting; a daemon without one takes the common secret (LoadAria2Secret).
// Repeated addresses are taken once. False with *error set when a secret file cannot be used.
bool Aria2Endpoints(AppState& state, const std::vector<std::string>& given, std::vector<Aria2Endpoint>* endpoints,
                    std::string* error);

}  // namespace moque
