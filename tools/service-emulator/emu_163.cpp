#include "service_emulator.h"

namespace moque::emulator {

std::vector<PageHandler> Service163(DataSet, const ServiceConfig&) { return {}; }

}  // namespace moque::emulator
