/*
 * Turns the growth of a byte counter between two calls into a speed text, each reading becoming
 * the base of the next.
 */
#include "app/transfer_speed.h"

#include <time.h>

#include <cstdio>

#include "http/http_client.h"

namespace moque {

std::string TransferSpeed::Text() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return Text(ReceivedPictureBytes(), static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

std::string TransferSpeed::Text(int64_t bytes, int64_t nowMs) {
  double perSecond = 0;
  // 1024 bytes at 1000 ms, then 3072 at 2000 ms, give "2.0"; an unmoved clock or a fallen counter
  // gives "0.0".
  if (lastBytes_ >= 0 && nowMs > lastMs_ && bytes >= lastBytes_)
    perSecond = static_cast<double>(bytes - lastBytes_) * 1000.0 / static_cast<double>(nowMs - lastMs_);
  lastBytes_ = bytes;
  lastMs_ = nowMs;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", perSecond / 1024.0);
  return text;
}

}  // namespace moque
