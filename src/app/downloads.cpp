// Starting a download from the window: the checks, the claim on the lists and the download
// thread, which runs the picture list or reads and runs each checked album in turn.
#include "app/downloads.h"

#include <memory>

#include "app/list_reading.h"
#include "download/download_engine.h"
#include "download/engine_internal.h"
#include "http/http_client.h"
#include "state/app_state.h"

namespace moque {

void DownloadCheckedAlbums(AppState& state) {
  const int albums = state.Albums.RowCount();
  bool over = false;
  for (int row = 0; row < albums && !over; ++row) {
    if (state.Albums.Checked(row)) {
      ClearPhotoList(state);
      ClearPageFailure();  // what the reading of this album fails on, for RunEnded to tell
      ReadPhotoList(state, row);
      ReportPhotoListDone(state);
      // A stop during the reading ends the batch here.
      if (state.StopRequested.load() != 0) break;
      over = download::RunQueue(
          state, [&] { return state.StopRequested.load() != 0 || !download::CheckedAlbumAfter(state, row); });
      // Nothing waits on the pause after the last album.
      if (!over) download::PauseAfterAlbum(state);
    }
    if (state.StopRequested.load() != 0) break;
  }
  if (!over && state.RunEnded) state.RunEnded(true);
}

bool StartDownload(AppState& state) {
  WindowPort& port = state.Port;
  const std::string folder = state.Form.SaveFolder();
  if (folder.empty()) {
    LogLine(state, "请选择保存位置...");
    return false;
  }

  const bool pictureMode = state.Form.GetDownloadMode() == DownloadMode::Pictures;
  if (pictureMode && state.Photos.RowCount() == 0) {
    LogLine(state, "未发现有已提取图片列表...");
    return false;
  }
  if (!pictureMode && !AnyAlbumChecked(state)) {
    LogLine(state, "未发现有打勾的选项...");
    return false;
  }
  if (download::ParseTaskCount(state.Form.TaskCountText()) < 1) {
    LogLine(state, download::kBadTaskCountMessage);
    return false;
  }
  if (!download::SaveFolderUsable(state, folder)) return false;
  // The run holds the lists until its download thread ends.
  auto claim = std::make_shared<ListsClaim>(state);
  if (!claim->Held()) {
    LogLine(state, "正在读取或下载中，请等当前任务结束后再试...");
    return false;
  }
  // A refused start changes nothing: the run's settings are taken only once it is ours.
  state.SaveFolder.Set(folder);
  state.StopRequested.store(0);
  state.RunStartTime.store(UptimeMs());
  // From here to the end of the download the stop button works, also while an album is read.
  state.DownloadGoing.store(true);
  port.SetEnabled(Control::按钮_获取, false);
  port.SetEnabled(Control::按钮_下载, false);
  port.SetEnabled(Control::按钮_停止, true);
  StartWorker(state, [&state, claim, pictureMode]() mutable {
    if (pictureMode) RunDownloadQueue(state);
    else DownloadCheckedAlbums(state);
    claim.reset();
    download::EndDownload(state);
  });
  return true;
}

}  // namespace moque
