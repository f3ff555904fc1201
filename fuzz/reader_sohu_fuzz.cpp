// Arbitrary pages through the Sohu readers: no crash, no hang, no unbounded growth.
#include "fuzz_reading.h"
#include "sources/source_sohu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  moque::fuzz::RunReaders(data, size, moque::SourceSohu());
  return 0;
}
