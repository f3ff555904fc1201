#include "service_emulator.h"

namespace moque::emulator {

std::vector<PageHandler> ServiceVip(DataSet, const ServiceConfig&) { return {}; }

}  // namespace moque::emulator
