// The start of a download run and the scheduler that keeps at most the task count of
// picture workers running.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "state/app_state.h"
#include "download/download_engine.h"
#include "download/engine_internal.h"
#include "download/run_workers.h"
#include "http/http_client.h"

namespace moque {
namespace download {

const char* const kBadTaskCountMessage = "任务数必须是不小于1的整数，请修改“任务数”框...";

int ParseTaskCount(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return -1;
  const std::string digits = text.substr(begin, end - begin + 1);
  if (digits.empty() || digits.size() > 9) return -1;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= 1 ? value : -1;
}

int NextTaskToken() {
  // Tokens are unique across runs, so a worker that outlives its run never takes a slot
  // of the next one.
  static std::atomic<int> next{1};
  int token = 0;
  while (token <= 0) token = next.fetch_add(1) & 0x7FFFFFFF;
  return token;
}

namespace {

constexpr std::chrono::milliseconds kEndPoll{300};
constexpr std::chrono::milliseconds kAlbumPause{1000};

bool Stopping(const AppState& state) { return state.StopRequested.load() != 0; }

}  // namespace

bool CheckedAlbumAfter(AppState& state, int row) {
  const int count = state.Albums.RowCount();
  for (int r = row + 1; r < count; ++r)
    if (state.Albums.Checked(r)) return true;
  return false;
}

// The pause gives the speed tick its chance to report the album before the list is
// emptied for the next one; a tick that comes late gets a little longer.
void PauseAfterAlbum(AppState& state) {
  std::this_thread::sleep_for(kAlbumPause);
  for (int waited = 0; waited < 1000 && state.RunWatched.load() && !Stopping(state); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// One queue run over the current picture list. Returns whether the download ends with it.
bool RunQueue(AppState& state, const std::function<bool()>& downloadOver) {
  WindowPort& port = state.Port;
  port.SetEnabled(Control::按钮_获取, false);
  port.SetEnabled(Control::按钮_下载, false);
  // A stop clicked during the album's reading stays clicked.
  if (!Stopping(state)) port.SetEnabled(Control::按钮_停止, true);
  {
    std::lock_guard lock(state.DownloadLock);
    state.ReservedPaths.clear();
    std::vector<int>().swap(state.RunningTasks);
  }
  LogLine(state, "开始下载...");
  const int taskCount = ParseTaskCount(state.Form.TaskCountText());
  state.RunWatched.store(true);
  port.SetTimerPeriod(Control::时钟_全局速度, 1000);
  int rows = state.Photos.RowCount();
  state.NameMode.store(state.Form.GetNameMode());
  state.DuplicatePolicy.store(state.Form.GetDuplicatePolicy());
  if (taskCount < 1) {
    // Changed during an album run: no slot could ever free up, so the download stops here.
    LogLine(state, kBadTaskCountMessage);
    state.StopRequested.store(1);
    rows = 0;
  }

  RunWorkers workers(state, rows, taskCount);
  workers.WaitEnded(static_cast<int>(kEndPoll.count()));
  if (!Stopping(state)) {
    // A row shows failed between two attempts, so the run is over only once every worker
    // of it has ended as well.
    std::unique_lock lock(state.DownloadLock);
    while (!(state.RunningTasks.empty() && AllRowsFinished(state))) {
      state.DownloadChanged.wait_for(lock, kEndPoll);
      if (Stopping(state)) break;
    }
  }

  workers.Close();

  const bool over = downloadOver();
  if (state.RunEnded) state.RunEnded(over);
  return over;
}

}  // namespace download

bool AnyAlbumChecked(AppState& state) { return state.Albums.AnyChecked(); }

bool AllRowsFinished(AppState& state) {
  for (const RowState& rowState : state.Photos.States())
    if (!rowState.Finished()) return false;
  return true;
}

void RunDownloadQueue(AppState& state) {
  download::RunQueue(state, [] { return true; });
}

void SingleDownload(AppState& state) {
  const std::string folder = state.Form.SaveFolder();
  state.SaveFolder.Set(folder);
  const int row = state.Form.SelectedPictureRow();
  if (row < 0) return;
  // An empty folder would put the picture under the root of the file system.
  if (folder.empty()) {
    LogLine(state, "请选择保存位置...");
    return;
  }
  if (!download::SaveFolderUsable(state, folder)) return;
  StartWorker(state, [&state, row] { download::SavePictureTask(state, row, 0); });
}

}  // namespace moque
