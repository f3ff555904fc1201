#include "service_emulator.h"

namespace moque::emulator {

std::vector<PageHandler> ServiceGoogle(DataSet, const ServiceConfig&) { return {}; }

}  // namespace moque::emulator
