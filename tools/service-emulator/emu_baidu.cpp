#include "service_emulator.h"

namespace moque::emulator {

std::vector<PageHandler> ServiceBaidu(DataSet, const ServiceConfig&) { return {}; }

}  // namespace moque::emulator
