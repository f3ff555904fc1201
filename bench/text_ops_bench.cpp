// Cutting a photo-list page: a 300 KB page of 1,000 entries with GBK titles, searched with the
// text operations and, for comparison, with plain memmem over the same bytes.
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "text/text_ops.h"

namespace {

const char kEntryMarker[] = "<li class=\"photo\">";
const char kTitleStart[] = "title=\"";
const char kTitleEnd[] = "\"";
const char kPagerStart[] = "<div id=\"pager\">";
const char kPagerEnd[] = "</div>";

const std::string& Page() {
  static const std::string page = [] {
    std::string s = "<html><head><title>相册</title></head><body><ul class=\"photos\">\r\n";
    for (int i = 0; i < 1000; ++i) {
      const std::string n = std::to_string(100000 + i);
      s += kEntryMarker;
      s += "<a href=\"http://img.example.cn/photo/" + n + ".jpg\" title=\"相册图片第" + n + "张 风景照片\">";
      s += "<img src=\"http://img.example.cn/thumb/" + n + ".jpg\" alt=\"";
      for (int k = 0; k < 4; ++k) s += "这是一段图片的描述文字";
      s += "风景照片。";
      s += "\" /></a><span class=\"date\">2008-05-12</span></li>\r\n";
    }
    s += "</ul>";
    s += kPagerStart;
    s += "<a href=\"?page=2\">2</a></div></body></html>";
    return s;
  }();
  return page;
}

void Report(benchmark::State& state, size_t hits) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Page().size()));
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["page_bytes"] = static_cast<double>(Page().size());
}

// Baseline: every entry marker, as FindText and SplitText look for them.
void BM_MemmemEntries(benchmark::State& state) {
  const std::string& page = Page();
  const size_t m = std::strlen(kEntryMarker);
  size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    const char* p = page.data();
    const char* end = page.data() + page.size();
    while (const void* hit = memmem(p, static_cast<size_t>(end - p), kEntryMarker, m)) {
      ++hits;
      p = static_cast<const char*>(hit) + m;
    }
    benchmark::DoNotOptimize(hits);
  }
  Report(state, hits);
}
BENCHMARK(BM_MemmemEntries);

// Baseline: one marker near the end, as TextBetween looks for the pager.
void BM_MemmemPager(benchmark::State& state) {
  const std::string& page = Page();
  const void* hit = nullptr;
  for (auto _ : state) {
    hit = memmem(page.data(), page.size(), kPagerStart, std::strlen(kPagerStart));
    benchmark::DoNotOptimize(hit);
  }
  Report(state, hit ? 1 : 0);
}
BENCHMARK(BM_MemmemPager);

void BM_FindTextEntries(benchmark::State& state) {
  const std::string& page = Page();
  const bool ignoreCase = state.range(0) != 0;
  const std::string marker = kEntryMarker;
  size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int pos = 1; (pos = moque::FindText(page, marker, pos, ignoreCase)) != -1; pos += 1) ++hits;
    benchmark::DoNotOptimize(hits);
  }
  Report(state, hits);
}
BENCHMARK(BM_FindTextEntries)->ArgName("ignoreCase")->Arg(0)->Arg(1);

void BM_SplitTextEntries(benchmark::State& state) {
  const std::string& page = Page();
  const std::string marker = kEntryMarker;
  size_t parts = 0;
  // Assigned, not declared, in the loop: the previous elements are freed after the new ones
  // exist, as in a reader with other live data, so the heap is not handed back every time.
  std::vector<std::string> split;
  for (auto _ : state) {
    split = moque::SplitText(page, marker);
    parts = split.size();
    benchmark::DoNotOptimize(split.data());
  }
  Report(state, parts);
}
BENCHMARK(BM_SplitTextEntries);

void BM_TextBetweenPager(benchmark::State& state) {
  const std::string& page = Page();
  const std::string start = kPagerStart, end = kPagerEnd;
  std::string piece;
  for (auto _ : state) {
    piece = moque::TextBetween(page, start, end);
    benchmark::DoNotOptimize(piece.data());
  }
  Report(state, piece.empty() ? 0 : 1);
}
BENCHMARK(BM_TextBetweenPager);

// What a reader does: split the page into entries, then cut the title out of each one.
void BM_TextBetweenEachEntry(benchmark::State& state) {
  const std::vector<std::string> entries = moque::SplitText(Page(), kEntryMarker);
  const std::string start = kTitleStart, end = kTitleEnd;
  size_t titles = 0;
  for (auto _ : state) {
    titles = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
      const std::string title = moque::TextBetween(entries[i], start, end);
      titles += title.empty() ? 0 : 1;
    }
    benchmark::DoNotOptimize(titles);
  }
  Report(state, titles);
}
BENCHMARK(BM_TextBetweenEachEntry);

}  // namespace

BENCHMARK_MAIN();
