// Arbitrary pages through the Picasa readers: no crash, no hang, no unbounded growth.
#include "fuzz_reading.h"
#include "sources/source_google.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  moque::fuzz::RunReaders(data, size, moque::SourceGoogle());
  return 0;
}
