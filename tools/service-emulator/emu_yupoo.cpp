#include "service_emulator.h"

namespace moque::emulator {

std::vector<PageHandler> ServiceYupoo(DataSet, const ServiceConfig&) { return {}; }

}  // namespace moque::emulator
