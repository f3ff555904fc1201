// The output routines every subsystem calls: the information box and the progress bar.
#include <time.h>

#include <cstdio>

#include "state/app_state.h"

namespace moque {

std::string FormatClock(int hour, int minute, int second) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return text;
}

std::string FormatClockNow() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return FormatClock(local.tm_hour, local.tm_min, local.tm_sec);
}

void LogLine(AppState& state, const std::string& message) {
  // Built with += rather than "[" + temporary: GCC 12 warns falsely (-Wrestrict) on the latter.
  std::string line = "[";
  line += FormatClockNow();
  line += "] ";
  line += message;
  state.Port.ShowLogLine(line);
}

void SetProgress(AppState& state, int percent) { state.Port.ShowProgress(percent); }

}  // namespace moque
