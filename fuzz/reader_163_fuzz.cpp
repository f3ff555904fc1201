// Arbitrary pages through the 163 readers: no crash, no hang, no unbounded growth.
#include "fuzz_reading.h"
#include "sources/source_163.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  moque::fuzz::RunReaders(data, size, moque::Source163());
  return 0;
}
