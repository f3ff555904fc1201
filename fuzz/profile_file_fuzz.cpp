// The settings file reader over arbitrary file contents: no crash, values within their limit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "state/profile_file.h"

namespace {

const std::string& ProfilePath() {
  static const std::string path = [] {
    char name[] = "/tmp/moque-profile-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ProfilePath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  // The keys the program reads, and a section and key named by the input's first line.
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string first = content.substr(0, content.find('\n'));
  const size_t bar = first.find('|');
  const std::string section = first.substr(0, bar);
  const std::string key = bar == std::string::npos ? "" : first.substr(bar + 1);
  for (const char* known : {"user", "rwshu", "xiazai", "qz", "hz", "cm2", "cm3", "com", "sec"})
    CHECK(moque::ReadProfileString(path, moque::kSettingsSection, known, "d").size() <= 10239);
  CHECK(moque::ReadProfileString(path, section, key).size() <= 10239);
  return 0;
}
