// This program's own download speed: the bytes its picture transfers received between two
// looks (ReceivedPictureBytes), whatever else the machine's network carries.
#pragma once
#include <cstdint>
#include <string>

namespace moque {

// One thread's view of the speed (a window's tick, a console's progress line).
class TransferSpeed {
 public:
  // Kilobytes a second received since the last call, "12.3"; "0.0" at the first call.
  std::string Text();
  // The same from given readings (bytes so far, milliseconds of a steady clock).
  std::string Text(int64_t bytes, int64_t nowMs);

 private:
  int64_t lastBytes_ = -1;
  int64_t lastMs_ = 0;
};

}  // namespace moque
