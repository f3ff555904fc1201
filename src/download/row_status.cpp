// The row-status channel: what a worker shows in the status column of the picture list.
// Workers write the list model's row states directly; the views follow its change
// notifications.
#include "state/app_state.h"
#include "download/download_engine.h"
#include "download/engine_internal.h"

namespace moque {
namespace download {

std::optional<RowState> StateOfCode(int code) {
  switch (code) {
    case kRowFailed: return RowState::Failed();
    case kRowSaved: return RowState::Saved();
    case kRowWaiting: return RowState::Waiting();
    default: return code < 0 ? std::nullopt : std::optional<RowState>(RowState::Percent(code));
  }
}

int ProgressPercent(int32_t announced, int32_t received) {
  if (announced <= 0) return -1;
  const double percent = static_cast<double>(received) * 100.0 / static_cast<double>(announced);
  // Codes 0 to 2 are taken by failed, saved and waiting.
  if (!(percent >= 3.0) || percent >= 2147483647.0) return -1;
  return static_cast<int>(percent);
}

void SendRowState(AppState& state, int row, const std::string& address, RowState rowState) {
  if (state.Photos.SetStateIf(row, address, rowState) && rowState.Finished()) state.DownloadChanged.notify_all();
}

void SendRowStatus(AppState& state, int row, const std::string& address, int code) {
  if (const std::optional<RowState> rowState = StateOfCode(code)) SendRowState(state, row, address, *rowState);
}

}  // namespace download

void ShowRowStatus(AppState& state, int row, int code) {
  const std::optional<RowState> rowState = download::StateOfCode(code);
  if (!rowState) return;
  state.Photos.SetState(row, *rowState);
  if (rowState->Finished()) state.DownloadChanged.notify_all();
}

void ReportTransferProgress(AppState& state, int32_t announced, int32_t received, int32_t /*elapsedMs*/,
                            int32_t row) {
  const int percent = download::ProgressPercent(announced, received);
  if (percent >= 0) ShowRowStatus(state, row, percent);
}

}  // namespace moque
