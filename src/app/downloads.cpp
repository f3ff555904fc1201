// Downloads from the window: the checks, the claim on the lists and the download thread,
// which runs the picture list or reads and runs each checked album in turn on the engine.
#include "app/downloads.h"

#include <algorithm>
#include <memory>
#include <set>
#include <thread>

#include "app/album_run.h"
#include "app/list_reading.h"
#include "app/run_choices.h"
#include "app/row_state_text.h"
#include "download/album_lock.h"
#include "download/save_folder.h"
#include "http/http_client.h"
#include "sources/source_table.h"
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
  HostPaces::Shared().SetFoundNotice(nullptr);
  Engine.RemoveListener(*this);
}

void WindowDownloads::OpenArchive() {
  CloseArchive();
  if (ArchivePath.empty()) return;
  std::string problem;
  RunArchive = archive::Archive::Open(ArchivePath, &problem);
  AppState& state = State;
  if (!problem.empty()) LogLine(state, Utf8ToGbk(problem));
  Recorder = std::make_unique<ArchiveRecorder>(RunArchive.get(),
                                               [&state](const std::string& text) { LogLine(state, Utf8ToGbk(text)); });
  // The settings may turn recording off ("archive=0"); "只下载新图片" still reads the archive.
  if (State.Choices.Get().archive != ArchiveMode::Record) Recorder->StopRecording();
  Recorder->BeginRun(State.CurrentSourceKey.Get(), State.CurrentUser.Get());
  Engine.AddListener(*Recorder);
}

void WindowDownloads::CloseArchive() {
  if (Recorder) Engine.RemoveListener(*Recorder);
  Recorder.reset();
  RunArchive.reset();
}

void WindowDownloads::NamePartsChanged() {
  if (!NamePartsHeld.load()) Engine.SetNameParts(State.Form.Prefix(), State.Form.Suffix());
}

// The row is written only while it still holds the picture: a worker that outlives its
// run never writes into the rows of the next list.
void WindowDownloads::OnRowState(const download::PictureJob& job, RowState state) {
  State.Photos.SetStateIf(job.row, job.address, state);
}

void WindowDownloads::OnPictureEnded(const PictureOutcome& outcome) {
  if (DownloadGoing.load()) {
    switch (outcome.status) {
      case PictureOutcome::Status::Saved:
        ++Saved;
        ++RunSaved;
        break;
      case PictureOutcome::Status::Failed: ++Failed; break;
      case PictureOutcome::Status::Skipped:
      case PictureOutcome::Status::Archived: ++Skipped; break;
    }
    // The bar is the share of the run's pictures that ended: 100 only once every one has.
    const int pictures = RunPictures.load();
    std::lock_guard lock(ProgressMutex);
    const int percent = pictures > 0 ? std::min(100, ++RunPicturesEnded * 100 / pictures) : 0;
    if (percent > ProgressShown) {
      ProgressShown = percent;
      SetProgress(State, percent);
    }
  }
  if (PictureObserver) PictureObserver(outcome);
}

// The download thread tells the end once RunQueue, which ends with this event, has returned
// (RunQueueOver): after a stop the transfers left have ended then, and every picture is in
// the archive.
void WindowDownloads::OnRunEnded(bool) {}

download::RunOptions RunOptionsOfForm(AppState& state) {
  const std::string userFolder = state.UserFolder.Get();
  return RunOptionsOf(ChoicesOfWindow(state),
                      {userFolder.empty() ? state.CurrentUser.Get() : userFolder, state.NamesFromPath.load()});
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

// The pause gives the speed tick its chance to report the album before the list is
// emptied for the next one; a tick that comes late gets a little longer.
void PauseAfterAlbum(WindowDownloads& downloads) {
  std::this_thread::sleep_for(kAlbumPause);
  for (int waited = 0; waited < 1000 && downloads.RunWatched.load() && !Stopping(downloads); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

namespace {

// The window's side of a queue run starting: the buttons, the log, the run watched for its
// end-of-run report.
void WatchQueueRun(WindowDownloads& downloads, const download::RunOptions& options, int pictures, bool last) {
  AppState& state = downloads.State;
  WindowPort& port = state.Port;
  // A stop clicked during the album's reading stays clicked.
  port.ShowDownload(Stopping(downloads) ? DownloadShown::Stopping : DownloadShown::Going);
  LogLine(state, kRunStartText);
  downloads.LastRun.Set(options);
  // Once per host and run, the log says that a host asked to wait.
  SetHostWaitNotice([&state](const std::string&, long seconds) {
    LogLine(state, "服务器要求稍候，等待" + std::to_string(seconds) + "秒后继续...");
  });
  // And once per host and run, the pace found for a host that limits its requests.
  HostPaces::Shared().SetFoundNotice([&state](const std::string&, double perSecond) {
    LogLine(state, "服务器限速：每秒约" + RequestRateText(perSecond) + "个请求");
  });
  {
    std::lock_guard lock(downloads.ProgressMutex);
    downloads.ProgressShown = 0;
  }
  downloads.RunPictures.store(pictures);
  downloads.RunPicturesEnded.store(0);
  downloads.RunSaved.store(0);
  downloads.RunIsLast.store(last);
  downloads.RunOver.store(false);
  downloads.RunWatched.store(true);
  port.WatchRun(true);
}

// The download thread, once a queue run returned: a stopped one is over now too (its
// transfers ended before RunQueue came back here: RunAlbumList waits for them).
void RunQueueOver(WindowDownloads& downloads, bool last) {
  if (downloads.Recorder) downloads.Recorder->Flush();
  if (last) downloads.RunIsLast.store(true);
  downloads.RunOver.store(true);
}

void LogFolderBusy(AppState& state, const std::string& folder) {
  LogLine(state, "另一个程序正在下载到" + Utf8ToGbk(folder) + "，等待它结束...");
}

// The album run's steps as the window shows them.
class WindowAlbumEvents : public AlbumRunEvents {
 public:
  WindowAlbumEvents(WindowDownloads& downloads, bool sync) : downloads_(downloads), sync_(sync) {}

  void AlbumRead(const RunAlbum& album, int fresh, int known, const FailureReason& failure, bool unread) override {
    if (!sync_) return;
    if (unread) LogLine(downloads_.State, "同步：" + SyncName(album) + "无法读取：" + Utf8ToGbk(failure.Text()));
    else
      LogLine(downloads_.State, "同步：" + SyncName(album) + "：" + std::to_string(fresh) + "张新图片，" +
                                    std::to_string(known) + "张已下载");
  }
  void FolderBusy(const std::string& folder) override { LogFolderBusy(downloads_.State, folder); }
  void AlbumStarting(const RunAlbum&, const download::RunOptions& options, int pictures, bool last) override {
    WatchQueueRun(downloads_, options, pictures, last);
  }
  void AlbumEnded(const RunAlbum&, int, const FailureReason&, bool last) override {
    RunQueueOver(downloads_, last);
    if (downloads_.RunEnded) downloads_.RunEnded(last);
    told_ = last;
    // Nothing waits on the pause after the last album.
    if (!last) PauseAfterAlbum(downloads_);
  }
  // After the run: the end of the download told once, also when no album ran to its end.
  void Finish() {
    if (!told_ && downloads_.RunEnded) downloads_.RunEnded(true);
  }

  static std::string SyncName(const RunAlbum& album) {
    return album.name + "（" + album.user + "，" + album.kind + "）";
  }

 private:
  WindowDownloads& downloads_;
  const bool sync_;
  bool told_ = false;
};

// Each picture of the jobs is recorded in the album it came from: the album list's row of
// that name, as the current reading has it.
void BeginAlbumsOfJobs(WindowDownloads& downloads, const std::vector<download::PictureJob>& jobs,
                       const RunChoices& choices) {
  if (!downloads.Recorder) return;
  AppState& state = downloads.State;
  std::set<std::string> names;
  for (const download::PictureJob& job : jobs) names.insert(SanitizeFileName(job.album));
  for (int row = 0; row < state.Albums.RowCount() && !names.empty(); ++row)
    if (names.erase(SanitizeFileName(state.Albums.Cell(row, AlbumColumn::Name))) > 0)
      downloads.Recorder->BeginAlbum(AlbumOfRow(state, row, choices).record);
}

AlbumRunSetup SetupOf(WindowDownloads& downloads) {
  AlbumRunSetup setup;
  setup.recorder = downloads.Recorder.get();
  return setup;
}

}  // namespace

void RunDownloadQueue(WindowDownloads& downloads) {
  AppState& state = downloads.State;
  const download::RunOptions options = RunOptionsOfForm(state);
  std::vector<download::PictureJob> jobs;
  if (options.taskCount >= 1) jobs = JobsOfList(state);
  WatchQueueRun(downloads, options, static_cast<int>(jobs.size()), true);
  if (options.taskCount < 1) {
    // Changed after the start was accepted: no slot could ever free up, so it stops here.
    LogLine(state, kBadTaskCountMessage);
    downloads.StopRequested.store(1);
    downloads.Engine.Stop();
  }
  // The album's folder is ours until its run ends: what another program saves there
  // meanwhile would otherwise be saved again. Its pictures are looked up once it is.
  const std::unique_ptr<download::AlbumLocks> locks = download::AlbumLocks::Take(
      jobs, options, [&downloads] { return Stopping(downloads); },
      [&state](const std::string& folder) { LogFolderBusy(state, folder); });
  if (!locks) jobs.clear();
  if (options.continueNumbers && downloads.Recorder) downloads.Recorder->MarkArchived(jobs, state.CurrentSourceKey.Get());
  BeginAlbumsOfJobs(downloads, jobs, ChoicesOfWindow(state));
  downloads.Engine.RunQueue(std::move(jobs), options);
  WaitForTransfers(downloads.Engine);
  RunQueueOver(downloads, true);
  if (downloads.RunEnded) downloads.RunEnded(true);
}

void DownloadCheckedAlbums(WindowDownloads& downloads) {
  AppState& state = downloads.State;
  // Every album runs with the choices of the moment 开始 was clicked.
  const RunChoices choices = ChoicesOfWindow(state);
  std::vector<RunAlbum> albums;
  for (int row = 0; row < state.Albums.RowCount(); ++row)
    if (state.Albums.Checked(row)) albums.push_back(AlbumOfRow(state, row, choices));
  WindowAlbumEvents events(downloads, false);
  RunAlbumList(state, downloads.Engine, albums, SetupOf(downloads), events);
  events.Finish();
}

bool StartDownload(WindowDownloads& downloads) {
  AppState& state = downloads.State;
  WindowPort& port = state.Port;
  if (ProxyRefused(state)) return false;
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
  downloads.Saved.store(0);
  downloads.Failed.store(0);
  downloads.Skipped.store(0);
  downloads.Engine.ClearStop();
  downloads.NamePartsChanged();
  downloads.RunStartTime.store(UptimeMs());
  // From here to the end of the download the stop button works, also while an album is read.
  downloads.DownloadGoing.store(true);
  port.ShowDownload(DownloadShown::Going);
  downloads.OpenArchive();
  StartWorker(state, [&downloads, claim, pictureMode]() mutable {
    if (pictureMode) RunDownloadQueue(downloads);
    else DownloadCheckedAlbums(downloads);
    downloads.CloseArchive();
    claim.reset();
    EndDownload(downloads);
  });
  return true;
}

namespace {

// Why an album cannot be synced into the folders it was downloaded into (GBK), "" when it can.
std::string RecordedFolderProblem(const archive::AlbumRecord& album) {
  using Problem = download::SaveFolderCheck::Problem;
  const download::SaveFolderCheck check = download::CheckRecordedFolder(album.saveFolder, album.userFolder);
  const std::string path = Utf8ToGbk(check.path);
  switch (check.problem) {
    case Problem::None: return "";
    case Problem::NotAbsolute: return "保存文件夹记录为相对路径：" + path;
    case Problem::Unmounted: return "保存文件夹所在的磁盘未挂载：" + path;
    case Problem::Missing: return "保存文件夹不存在：" + path;
    case Problem::Outside: return "用户文件夹不在保存文件夹之内：" + album.userFolder;
  }
  return "";
}

// The recorded albums read again one after the other, each run with the choices it was
// downloaded with; a line in the log for each.
void SyncAlbums(WindowDownloads& downloads, const std::vector<archive::AlbumRecord>& recorded) {
  AppState& state = downloads.State;
  const std::string kindKey = state.CurrentSourceKey.Get(), user = state.CurrentUser.Get();
  const bool namesFromPath = state.NamesFromPath.load();
  // The run's own choices (tasks, hosts) as the sync starts; each album keeps its naming.
  const RunChoices choices = ChoicesOfWindow(state);
  const SourceList& kinds = KindsOf(state);
  std::vector<RunAlbum> albums;
  for (const archive::AlbumRecord& album : recorded) {
    const int kind = KindIndexOfKey(kinds, album.kind);
    const std::string name = album.name + "（" + album.owner + "，" + album.kind + "）";
    if (kind < 0) {
      LogLine(state, "同步：" + name + "无法读取：没有这个相册类型");
      continue;
    }
    // Nothing is written where the album was not: a drive that is not there, a folder gone,
    // or folders leading out of the save folder skip the album.
    if (const std::string problem = RecordedFolderProblem(album); !problem.empty()) {
      LogLine(state, "同步：" + name + "已跳过：" + problem);
      continue;
    }
    albums.push_back(AlbumOfRecord(album, choices, kinds[kind].namesFromPath));
  }
  AlbumRunSetup setup = SetupOf(downloads);
  setup.skipUnread = true;
  WindowAlbumEvents events(downloads, true);
  RunAlbumList(state, downloads.Engine, albums, setup, events);
  events.Finish();
  // The window's own kind, user and name parts come back.
  state.CurrentSourceKey.Set(kindKey);
  state.CurrentUser.Set(user);
  state.NamesFromPath.store(namesFromPath);
}

}  // namespace

bool StartSync(WindowDownloads& downloads) {
  AppState& state = downloads.State;
  WindowPort& port = state.Port;
  if (ProxyRefused(state)) return false;
  if (ParseTaskCount(state.Form.TaskCountText()) < 1) {
    LogLine(state, kBadTaskCountMessage);
    return false;
  }
  auto claim = std::make_shared<ListsClaim>(state);
  if (!claim->Held()) {
    LogLine(state, "正在读取或下载中，请等当前任务结束后再试...");
    return false;
  }
  downloads.OpenArchive();
  const std::vector<archive::AlbumRecord> albums =
      downloads.RunArchive ? downloads.RunArchive->Albums() : std::vector<archive::AlbumRecord>{};
  if (albums.empty()) {
    downloads.CloseArchive();
    LogLine(state, "同步：下载记录中没有相册...");
    return false;
  }
  downloads.StopRequested.store(0);
  downloads.Saved.store(0);
  downloads.Failed.store(0);
  downloads.Skipped.store(0);
  downloads.Engine.ClearStop();
  downloads.RunStartTime.store(UptimeMs());
  downloads.DownloadGoing.store(true);
  port.ShowDownload(DownloadShown::Going);
  // A prefix typed during the sync is not the recorded albums' own: it waits for the next run.
  downloads.NamePartsHeld.store(true);
  StartWorker(state, [&downloads, claim, albums]() mutable {
    SyncAlbums(downloads, albums);
    downloads.NamePartsHeld.store(false);
    downloads.NamePartsChanged();
    downloads.CloseArchive();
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
  // Recorded as a run's pictures are, in its album: by the running download's recorder,
  // else by one opened here, which stays until the next download opens its own.
  std::vector<download::PictureJob> jobs = {{row, picture.album, picture.title, picture.address, picture.referer}};
  if (!downloads.DownloadGoing.load()) {
    if (!downloads.Recorder) downloads.OpenArchive();
    BeginAlbumsOfJobs(downloads, jobs, ChoicesOfWindow(state));
  }
  // A picture saved before whose file is there is not saved a second time; one whose file
  // is gone comes again under the number it had.
  if (downloads.Recorder) {
    downloads.Recorder->Flush();  // a picture saved a moment ago is known too
    downloads.Recorder->MarkArchived(jobs, state.CurrentSourceKey.Get(), true, state.Form.Prefix());
  }
  downloads.Engine.StartPicture(jobs.front(), options);
}

void OnStopClicked(WindowDownloads& downloads) {
  AppState& state = downloads.State;
  state.Port.ShowDownload(DownloadShown::Stopping);
  LogLine(state, "正在停止下载...");
  downloads.StopRequested.store(1);
  downloads.Engine.Stop();
}

}  // namespace moque
