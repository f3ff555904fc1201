// Not a fuzz target: an input of at least four bytes overflows a signed integer. Built with the
// targets' flags, it shows that undefined behaviour ends a fuzz run with a failure.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(int)) return 0;
  int value = 0;
  std::memcpy(&value, data, sizeof value);
  value |= 1;  // positive or negative, one of the two sums below overflows
  volatile int sum = value > 0 ? value + INT_MAX : value + INT_MIN;
  return sum == 0 ? 1 : 0;
}
