// A reader given a 100 MB page: memory stays within a few copies of the page and the cutting
// is linear (a quadratic cut of this page would not end within the test's time limit).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "state/app_state.h"
#include "app/list_reading.h"
#include "state/memory_window.h"

namespace moque {
namespace {

constexpr size_t kPageBytes = 100u << 20;
constexpr int kPictures = 1000;

long ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * sysconf(_SC_PAGESIZE);
}

long PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

// The set page names the set; the viewer page is 100 MB: the picture entries spread over
// filler that holds nothing a reader looks for.
class HugePages : public PageFetcher {
 public:
  std::string RequestText(const std::string& address) override {
    if (address.find("/photoview-") == std::string::npos) return "var set = {\"x\":1,\"id\":77,\"n\":2};";
    std::string page;
    page.reserve(kPageBytes + 4096);
    page += "<script>initPhotoList([";
    const size_t filler = kPageBytes / kPictures - 100;
    for (int i = 0; i < kPictures; ++i) {
      page += "{\"uploadTime\":1,\"middle\":\"http://p.sohu.emu/" + std::to_string(i) +
              ".jpg\",\"description\":\"t" + std::to_string(i) + "\",\"pad\":\"";
      page.append(filler, static_cast<char>('a' + i % 26));
      page += "\"},";
    }
    page += "]);initPhotosetList();</script>";
    return page;
  }
};

TEST(LargePage, AHundredMegabytePageIsReadInBoundedMemory) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer keeps a shadow of every byte: memory is measured elsewhere";
#endif
  MemoryWindow port;
  AppState state(port, port);
  HugePages pages;
  state.Pages = &pages;
  state.CurrentSourceKey.Set("sohu");
  state.CurrentUser.Set("big");
  AddAlbumRow(state, "huge", "1000", "http://pp.sohu.emu/big/set/77");

  const long before = ResidentBytes();
  ReadPhotoList(state, 0);
  const long grown = PeakResidentBytes() - before;

  ASSERT_EQ(state.Photos.RowCount(), kPictures);
  EXPECT_EQ(state.Photos.Cell(0, 1), "t0");
  EXPECT_EQ(state.Photos.Address(kPictures - 1), "http://p.sohu.emu/" + std::to_string(kPictures - 1) + ".jpg");
  // The page, its cut and its pieces: a few copies at most, never one per picture.
  EXPECT_LT(grown, static_cast<long>(6 * kPageBytes)) << grown / (1 << 20) << " MB";
}

}  // namespace
}  // namespace moque
