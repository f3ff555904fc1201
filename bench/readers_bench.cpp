// A large Baidu album read from memory: 100 pages of 100 pictures (about 10 MB of page text)
// through the photo-list reader, and twice that, to see that the time grows linearly.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "state/page_fetcher.h"
#include "sources/source_baidu.h"
#include "state/memory_window.h"

namespace moque {
namespace {

constexpr int kPicturesPerPage = 100;



// Answers the reader's requests with the album's following pages, in order.
class MemoryFetcher : public PageFetcher {
 public:
  explicit MemoryFetcher(const std::vector<std::string>& pages) : pages_(pages) {}
  std::string RequestText(const std::string&) override { return next_ < pages_.size() ? pages_[next_++] : ""; }
  void Rewind() { next_ = 1; }  // page 0 is the reader's first page, given to it

 private:
  const std::vector<std::string>& pages_;
  size_t next_ = 1;
};

// One album page as the service writes it: a script entry and a thumbnail block per picture.
std::string AlbumPage(int page, int pageCount) {
  std::string text =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\n"
      "<title>大相册_测试用户的空间_相册_百度空间</title>\n</head>\n<body>\n<script type=\"text/javascript\">\n"
      "var imgarr = new Array();\nvar len = 0;\n";
  for (int i = 0; i < kPicturesPerPage; ++i) {
    const std::string id = std::to_string(1000000 + page * kPicturesPerPage + i);
    const std::string address = "http://hiphotos.baidu.emu/bench/abpic/item/" + id + "a7c3e9f1b2d4.jpg";
    text += "imgarr[len]={pid:\"" + id + "\",psrc:\"" + address + "\",pname:\"第" + id +
            "张照片\",pwidth:\"1024\",pheight:\"768\",ptime:\"2008-08-08 20:08:00\"};len++;\n";
    text += "document.write('<div class=\"photo\"><a href=\"/bench/album/大相册/" + id + "\"><img src=\"" + address +
            "\" alt=\"第" + id + "张照片\" width=\"120\" height=\"90\" /></a><p class=\"desc\">";
    for (int k = 0; k < 12; ++k) text += "这是一张用来测量读取速度的照片，说明文字";
    text += "</p></div>');\n";
  }
  text += "</script>\n<div class=\"pager\">";
  if (page + 1 < pageCount) text += "<a href=\"/bench/album/大相册/index/" + std::to_string(page + 1) + "\">[下一页]</a>";
  text += "</div>\n</body>\n</html>\n";
  return text;
}

void BM_BaiduPhotoList(benchmark::State& bench) {
  const int pageCount = static_cast<int>(bench.range(0));
  std::vector<std::string> pages;
  int64_t bytes = 0;
  for (int page = 0; page < pageCount; ++page) {
    pages.push_back(AlbumPage(page, pageCount));
    bytes += static_cast<int64_t>(pages.back().size());
  }

  MemoryWindow port;
  port.keepsLog = false;
  AppState state(port, port);
  MemoryFetcher fetcher(pages);
  state.Pages = &fetcher;
  state.CurrentUser.Set("bench");
  // Page faults show when the allocator hands large blocks back to the system between reads,
  // which on some machines costs more than the reading itself.
  const auto faults = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
  };
  const ReadContext context = ContextOf(state);
  StateSink sink(state);
  const long faultsBefore = faults();
  for (auto _ : bench) {
    state.Photos.Clear();
    fetcher.Rewind();
    ReadPhotoListBaidu(context, pages[0], "", "大相册", sink);
  }
  if (state.Photos.RowCount() != pageCount * kPicturesPerPage) bench.SkipWithError("wrong number of pictures");
  bench.SetBytesProcessed(bench.iterations() * bytes);
  bench.counters["pictures"] = state.Photos.RowCount();
  bench.counters["page_MB"] = static_cast<double>(bytes) / 1e6;
  bench.counters["faults_per_read"] = static_cast<double>(faults() - faultsBefore) / static_cast<double>(bench.iterations());
}
// Run with --benchmark_repetitions=N: "min" is the figure least disturbed by other work on
// the machine, and the one to compare between 100 and 200 pages.
BENCHMARK(BM_BaiduPhotoList)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
}  // namespace moque

int main(int argc, char** argv) {
  // Keep the memory of one read for the next: otherwise glibc hands the large blocks back to
  // the system after some reads and not after others, and on machines where a page fault is
  // dear (virtual machines) the figures flip between two modes. faults_per_read shows it.
  if (std::getenv("MOQUE_BENCH_DEFAULT_MALLOC") == nullptr) {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
