// Arbitrary pages through the Baidu readers: no crash, no hang, no unbounded growth.
#include "fuzz_reading.h"
#include "sources/source_baidu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  moque::fuzz::RunReaders(data, size, moque::SourceBaidu());
  return 0;
}
