#include "service_emulator.h"

namespace moque::emulator {

std::vector<PageHandler> ServiceSohu(DataSet, const ServiceConfig&) { return {}; }

}  // namespace moque::emulator
