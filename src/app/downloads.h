// The window's downloads: the start button's use case (the picture list in picture mode,
// else every checked album read and downloaded in turn), the single picture, the stop, and
// the engine's events turned into rows, the progress bar, buttons and texts.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/archive_recorder.h"
#include "app/transfer_speed.h"
#include "download/download_engine.h"
#include "state/app_state.h"

namespace moque {

using download::PictureOutcome;

class WindowDownloads : public download::EngineListener {
 public:
  // Listens to the engine until destroyed; both outlive every download started here. The
  // picture list shows its states in RowStateText's texts from here on.
  WindowDownloads(AppState& state, download::DownloadEngine& engine);
  ~WindowDownloads() override;
  WindowDownloads(const WindowDownloads&) = delete;
  WindowDownloads& operator=(const WindowDownloads&) = delete;

  AppState& State;
  download::DownloadEngine& Engine;

  // The stop button was clicked since the download started.
  std::atomic<int> StopRequested{0};
  // A queue run waits for its end-of-run report (the speed timer runs); SpeedTick reports
  // each run once.
  std::atomic<bool> RunWatched{false};
  // The watched run is over: the engine told its end (OnRunEnded) and RunQueue returned,
  // after a stop every picture still in transfer ended too, and each is in the archive.
  std::atomic<bool> RunOver{false};
  // The watched run is the download's last: its report is the download's.
  std::atomic<bool> RunIsLast{false};
  // The watched run's pictures, how many of them ended and how many were saved.
  std::atomic<int> RunPictures{0}, RunPicturesEnded{0}, RunSaved{0};
  // The bar's last value in the watched run (under ProgressMutex): it only rises.
  std::mutex ProgressMutex;
  int ProgressShown = -1;
  // What the download saved, failed and skipped over all its albums, from the engine's
  // outcomes.
  std::atomic<int> Saved{0}, Failed{0}, Skipped{0};
  // A download started by StartDownload is going (all its albums, readings and pauses).
  std::atomic<bool> DownloadGoing{false};
  std::atomic<uint32_t> RunStartTime{0};
  TransferSpeed Speed;  // window thread only
  // The naming and duplicate choices of the last queue run, which a single picture takes.
  Guarded<download::RunOptions> LastRun;

  // Optional: told of every picture as it ends, on the thread that saved it.
  std::function<void(const PictureOutcome&)> PictureObserver;
  // Optional: called on the download thread the moment a queue run is over (every picture
  // ended, or a stop). downloadOver is true for the last call of the download thread (no
  // further album follows). A front end may run SpeedTick on its window thread at once
  // instead of waiting for the next timer tick.
  std::function<void(bool downloadOver)> RunEnded;

  // The download archive (file-system path) a download records into; "" for none. Set at
  // start-up. Each download opens it anew, so a problem is told once a download.
  std::string ArchivePath;
  // The archive and its recorder while a download (or sync) goes.
  std::unique_ptr<archive::Archive> RunArchive;
  std::unique_ptr<ArchiveRecorder> Recorder;
  // Window thread, as a download starts: opens the archive and listens with its recorder.
  void OpenArchive();
  // Download thread, as it ends: the recorder stops listening and the archive closes.
  void CloseArchive();

  // Window thread, whenever the prefix or suffix box changes (and at a start): the engine
  // takes each picture's name parts from this copy, so no worker asks the window.
  // While a sync runs, the recorded albums' own name parts hold (NamePartsHeld).
  void NamePartsChanged();
  std::atomic<bool> NamePartsHeld{false};

  void OnRowState(const download::PictureJob& job, RowState state) override;
  void OnPictureEnded(const PictureOutcome& outcome) override;
  void OnRunEnded(bool stopped) override;
};

// The run's choices from the form and the state (save folder, owner's folder, task count,
// naming, duplicates, the kind's naming from the path).
download::RunOptions RunOptionsOfForm(AppState& state);
// The picture list as jobs.
std::vector<download::PictureJob> JobsOfList(AppState& state);

// Window thread: the start button. True when a download thread was started; otherwise a
// log line says why not (no folder, nothing to download, a task count that is not a whole
// number of at least 1, the lists held by a reading).
bool StartDownload(WindowDownloads& downloads);
void DownloadCheckedAlbums(WindowDownloads& downloads);  // album mode, on the download thread
void RunDownloadQueue(WindowDownloads& downloads);       // picture mode, on the download thread
// Window thread: the tray's "同步已下载的相册". Every album of the download archive read
// again and its new pictures downloaded into its folder with its recorded naming, with the
// window's progress and log. False (and a log line) when it cannot start.
bool StartSync(WindowDownloads& downloads);
void SingleDownload(WindowDownloads& downloads);  // window thread: "单张下载"
void OnStopClicked(WindowDownloads& downloads);   // 按钮_停止

// The pause between two albums of an album run.
void PauseAfterAlbum(WindowDownloads& downloads);

// Window thread, once a second while a run is watched (RunWatched), and at once after
// RunEnded if the front end likes: shows the speed, and reports each run's end once it is
// over (RunOver).
void SpeedTick(WindowDownloads& downloads);
void FinishRun(WindowDownloads& downloads);
// The buttons of a download that is not going: 获取 and 开始 enabled, 停止 disabled.
void EnableStartButtons(AppState& state);
// Download thread, after the download and its hold on the lists are over.
void EndDownload(WindowDownloads& downloads);

bool AnyAlbumChecked(AppState& state);

// The texts of a run, for both front ends (GBK).
extern const char* const kRunStartText;
extern const char* const kBadTaskCountMessage;
std::string CompletionText(int saved);
// The download's summary over all its albums.
std::string SummaryText(int saved, int failed, int skipped);
std::string ElapsedText(uint32_t elapsedMs);
// The task count box: a whole number of at least 1 (blanks around it allowed), else -1.
int ParseTaskCount(const std::string& text);
// Whether the save folder can be made and written; a log line names it when not.
bool SaveFolderUsable(AppState& state, const std::string& gbkFolder);

}  // namespace moque
