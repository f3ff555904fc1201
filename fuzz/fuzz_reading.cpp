#include "fuzz_reading.h"

#include <cstdlib>

#include "state/app_state.h"
#include "state/memory_window.h"
#include "text/text_ops.h"

namespace moque::fuzz {

namespace {

// Enough albums to reach every photo-list path; more only repeats them.
constexpr int kAlbumsRead = 4;
// Far above what a walk of the readers may ask (500 pages for each of a few walks).
constexpr int kRequestCeiling = 20000;

}  // namespace

FuzzPages::FuzzPages(const uint8_t* data, size_t size) {
  if (size == 0) return;
  cycle = (data[0] & 1) != 0;
  userFromInput = (data[0] & 2) != 0;
  std::string current;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      pages.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  pages.push_back(current);
}

std::string FuzzFetcher::Next() {
  // A reader that keeps asking past any bound it should have is a hang in the making.
  if (++requests_ > kRequestCeiling) std::abort();
  const size_t index = static_cast<size_t>(requests_ - 1);
  if (input_.pages.empty()) return "";
  if (index < input_.pages.size()) return input_.pages[index];
  return input_.cycle ? input_.pages[index % input_.pages.size()] : "";
}

std::string FuzzFetcher::RequestText(const std::string&) { return Next(); }
std::string FuzzFetcher::RequestBytes(const std::string&) { return Next(); }
std::string FuzzFetcher::Fetch(const std::string&) { return Next(); }

void RunReaders(const uint8_t* data, size_t size, const SourceDescriptor& kind) {
  const FuzzPages input(data, size);
  MemoryWindow port;
  AppState state(port, port);
  FuzzFetcher fetcher(input);
  state.Pages = &fetcher;
  std::string user = "someone";
  if (input.userFromInput && !input.pages.empty() && !input.pages[0].empty() &&
      FindText(input.pages[0], "/") < 1)
    user = TextLeft(input.pages[0], 40);
  state.CurrentUser.Set(user);
  state.CurrentSourceKey.Set(kind.key);

  ReadAlbumsOfKind(state, kind);

  for (int row = 0; row < state.Albums.RowCount() && row < kAlbumsRead; ++row)
    ReadPhotosOfKind(state, kind, state.Albums.Address(row), state.Albums.Cell(row, AlbumColumn::Name));
}

}  // namespace moque::fuzz
