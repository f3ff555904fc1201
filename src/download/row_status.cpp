// The row-status channel: what a worker shows in the status column of the picture list.
// Workers write the list model directly; the views follow its change notifications.
#include "state/app_state.h"
#include "download/download_engine.h"
#include "download/engine_internal.h"

namespace moque {

const char* const kRowSkippedText = "跳过";

namespace download {

std::string StatusText(int code) {
  switch (code) {
    case kRowFailed: return "X";
    case kRowSaved: return "√";
    case kRowWaiting: return "…";
    default: return code < 0 ? std::string() : std::to_string(code) + "%";
  }
}

bool IsFinishedText(const std::string& status) {
  return status == "√" || status == "X" || status == kRowSkippedText;
}

int ProgressPercent(int32_t announced, int32_t received) {
  if (announced <= 0) return -1;
  const double percent = static_cast<double>(received) * 100.0 / static_cast<double>(announced);
  // Codes 0 to 2 are taken by "X", "√" and "…".
  if (!(percent >= 3.0) || percent >= 2147483647.0) return -1;
  return static_cast<int>(percent);
}

void SendRowText(AppState& state, int row, const std::string& address, const std::string& text) {
  if (state.Photos.Address(row) != address) return;
  state.Photos.SetCell(row, PhotoList::kStatusColumn, text);
  if (IsFinishedText(text)) state.DownloadChanged.notify_all();
}

void SendRowStatus(AppState& state, int row, const std::string& address, int code) {
  if (code < 0) return;
  SendRowText(state, row, address, StatusText(code));
}

}  // namespace download

void ShowRowStatus(AppState& state, int row, int code) {
  if (code < 0) return;
  const std::string text = download::StatusText(code);
  state.Photos.SetCell(row, PhotoList::kStatusColumn, text);
  if (download::IsFinishedText(text)) state.DownloadChanged.notify_all();
}

void ReportTransferProgress(AppState& state, int32_t announced, int32_t received, int32_t /*elapsedMs*/,
                            int32_t row) {
  const int percent = download::ProgressPercent(announced, received);
  if (percent >= 0) ShowRowStatus(state, row, percent);
}

}  // namespace moque
