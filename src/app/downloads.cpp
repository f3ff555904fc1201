// Downloads from the window: the checks, the claim on the lists and the download thread,
// which runs the picture list or reads and runs each checked album in turn on the engine.
#include "app/downloads.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "app/list_reading.h"
#include "app/row_state_text.h"
#include "http/http_client.h"
#include "state/profile_file.h"
#include "text/text_ops.h"

namespace moque {

namespace {

constexpr std::chrono::milliseconds kAlbumPause{1000};

bool Stopping(const WindowDownloads& downloads) { return downloads.StopRequested.load() != 0; }

}  // namespace

WindowDownloads::WindowDownloads(AppState& state, download::DownloadEngine& engine) : State(state), Engine(engine) {
  State.Photos.SetStateTexts(RowStateText);
  Engine.AddListener(*this);
}

WindowDownloads::~WindowDownloads() {
  SetHostWaitNotice(nullptr);
  Engine.RemoveListener(*this);
}

void WindowDownloads::NamePartsChanged() { Engine.SetNameParts(State.Form.Prefix(), State.Form.Suffix()); }

// The row is written only while it still holds the picture: a worker that outlives its
// run never writes into the rows of the next list.
void WindowDownloads::OnRowState(const download::PictureJob& job, RowState state) {
  State.Photos.SetStateIf(job.row, job.address, state);
}

void WindowDownloads::OnProgress(int percent) { SetProgress(State, percent); }

void WindowDownloads::OnPictureEnded(const PictureOutcome& outcome) {
  if (PictureObserver) PictureObserver(outcome);
}

void WindowDownloads::OnRunEnded(bool) { RunOver.store(true); }

download::RunOptions RunOptionsOfForm(AppState& state) {
  download::RunOptions options;
  options.saveFolder = state.Form.SaveFolder();
  const std::string userFolder = state.UserFolder.Get();
  options.userFolder = userFolder.empty() ? state.CurrentUser.Get() : userFolder;
  options.taskCount = ParseTaskCount(state.Form.TaskCountText());
  options.nameMode = state.Form.GetNameMode();
  options.duplicatePolicy = state.Form.GetDuplicatePolicy();
  options.namesFromPath = state.NamesFromPath.load();
  const int perHost = TextToInt(ReadSetting(state, "per_host", "0"));
  options.perHost = perHost > 0 ? std::min(perHost, 1000) : 0;
  options.maxWaitSeconds = GetRequestPacing().maxWaitSeconds;
  return options;
}

std::vector<download::PictureJob> JobsOfList(AppState& state) {
  std::vector<download::PictureJob> jobs;
  const int rows = state.Photos.RowCount();
  jobs.reserve(rows);
  for (int row = 0; row < rows; ++row) {
    const PhotoRow picture = state.Photos.Row(row).value_or(PhotoRow{});
    jobs.push_back({row, picture.album, picture.title, picture.address, picture.referer});
  }
  return jobs;
}

bool CheckedAlbumAfter(AppState& state, int row) {
  const int count = state.Albums.RowCount();
  for (int r = row + 1; r < count; ++r)
    if (state.Albums.Checked(r)) return true;
  return false;
}

// The pause gives the speed tick its chance to report the album before the list is
// emptied for the next one; a tick that comes late gets a little longer.
void PauseAfterAlbum(WindowDownloads& downloads) {
  std::this_thread::sleep_for(kAlbumPause);
  for (int waited = 0; waited < 1000 && downloads.RunWatched.load() && !Stopping(downloads); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool RunListQueue(WindowDownloads& downloads, const std::function<bool()>& downloadOver) {
  AppState& state = downloads.State;
  WindowPort& port = state.Port;
  port.SetEnabled(Control::按钮_获取, false);
  port.SetEnabled(Control::按钮_下载, false);
  // A stop clicked during the album's reading stays clicked.
  if (!Stopping(downloads)) port.SetEnabled(Control::按钮_停止, true);
  LogLine(state, kRunStartText);
  download::RunOptions options = RunOptionsOfForm(state);
  downloads.LastRun.Set(options);
  // Once per host and run, the log says that a host asked to wait.
  SetHostWaitNotice([&state](const std::string&, long seconds) {
    LogLine(state, "服务器要求稍候，等待" + std::to_string(seconds) + "秒后继续...");
  });
  downloads.RunOver.store(false);
  downloads.RunWatched.store(true);
  port.SetTimerPeriod(Control::时钟_全局速度, 1000);
  if (options.taskCount < 1) {
    // Changed during an album run: no slot could ever free up, so the download stops here.
    LogLine(state, kBadTaskCountMessage);
    downloads.StopRequested.store(1);
    downloads.Engine.Stop();
  }
  downloads.Engine.RunQueue(options.taskCount < 1 ? std::vector<download::PictureJob>{} : JobsOfList(state), options);
  const bool over = downloadOver();
  if (downloads.RunEnded) downloads.RunEnded(over);
  return over;
}

void RunDownloadQueue(WindowDownloads& downloads) {
  RunListQueue(downloads, [] { return true; });
}

void DownloadCheckedAlbums(WindowDownloads& downloads) {
  AppState& state = downloads.State;
  const int albums = state.Albums.RowCount();
  bool over = false;
  for (int row = 0; row < albums && !over; ++row) {
    if (state.Albums.Checked(row)) {
      ClearPhotoList(state);
      ReadPhotoList(state, row);
      ReportPhotoListDone(state, downloads.DownloadGoing.load());
      // A stop during the reading ends the batch here.
      if (Stopping(downloads)) break;
      over = RunListQueue(downloads, [&] { return Stopping(downloads) || !CheckedAlbumAfter(state, row); });
      // Nothing waits on the pause after the last album.
      if (!over) PauseAfterAlbum(downloads);
    }
    if (Stopping(downloads)) break;
  }
  if (!over && downloads.RunEnded) downloads.RunEnded(true);
}

bool StartDownload(WindowDownloads& downloads) {
  AppState& state = downloads.State;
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
  if (ParseTaskCount(state.Form.TaskCountText()) < 1) {
    LogLine(state, kBadTaskCountMessage);
    return false;
  }
  if (!SaveFolderUsable(state, folder)) return false;
  // The run holds the lists until its download thread ends.
  auto claim = std::make_shared<ListsClaim>(state);
  if (!claim->Held()) {
    LogLine(state, "正在读取或下载中，请等当前任务结束后再试...");
    return false;
  }
  // A refused start changes nothing: the run's settings are taken only once it is ours.
  downloads.StopRequested.store(0);
  downloads.Engine.ClearStop();
  downloads.NamePartsChanged();
  downloads.RunStartTime.store(UptimeMs());
  // From here to the end of the download the stop button works, also while an album is read.
  downloads.DownloadGoing.store(true);
  port.SetEnabled(Control::按钮_获取, false);
  port.SetEnabled(Control::按钮_下载, false);
  port.SetEnabled(Control::按钮_停止, true);
  StartWorker(state, [&downloads, claim, pictureMode]() mutable {
    if (pictureMode) RunDownloadQueue(downloads);
    else DownloadCheckedAlbums(downloads);
    claim.reset();
    EndDownload(downloads);
  });
  return true;
}

void SingleDownload(WindowDownloads& downloads) {
  AppState& state = downloads.State;
  const std::string folder = state.Form.SaveFolder();
  const int row = state.Form.SelectedPictureRow();
  if (row < 0) return;
  // An empty folder would put the picture under the root of the file system.
  if (folder.empty()) {
    LogLine(state, "请选择保存位置...");
    return;
  }
  if (!SaveFolderUsable(state, folder)) return;
  const PhotoRow picture = state.Photos.Row(row).value_or(PhotoRow{});
  download::RunOptions options = downloads.LastRun.Get();
  const download::RunOptions form = RunOptionsOfForm(state);
  options.saveFolder = folder;
  options.userFolder = form.userFolder;
  options.namesFromPath = form.namesFromPath;
  downloads.NamePartsChanged();
  downloads.Engine.StartPicture({row, picture.album, picture.title, picture.address, picture.referer}, options);
}

void OnStopClicked(WindowDownloads& downloads) {
  AppState& state = downloads.State;
  state.Port.SetEnabled(Control::按钮_停止, false);
  LogLine(state, "正在停止下载...");
  downloads.StopRequested.store(1);
  downloads.Engine.Stop();
}

}  // namespace moque
