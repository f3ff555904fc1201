// The download engine: start of a run, the scheduler, saving one picture, the speed tick
// and the end-of-run report.
#pragma once
#include <cstdint>
#include <string>

#include "http/failure_reason.h"
#include "state/row_state.h"

namespace moque {

struct AppState;

// Row status codes a transfer reports: 0 failed, 1 saved, 2 waiting, 3 and above a
// percentage (RowState gives each its text).
enum RowStatus : int { kRowFailed = 0, kRowSaved = 1, kRowWaiting = 2 };

// Told of every picture as it ends (AppState::PictureObserver).
struct PictureOutcome {
  enum class Status { Saved, Failed, Skipped };
  int row = 0;             // PhotoList row, from 0
  std::string album;       // GBK
  std::string title;       // GBK
  std::string address;     // GBK
  std::string path;        // the path claimed, file-system form (UTF-8)
  Status status = Status::Failed;
  FailureReason reason;    // Failed: why the last attempt failed
};

// Download thread. Each queue run ends by calling AppState::RunEnded (if set).
void RunDownloadQueue(AppState& state);
bool AnyAlbumChecked(AppState& state);
bool AllRowsFinished(AppState& state);         // every row saved, failed or skipped

void SingleDownload(AppState& state);          // window thread: "单张下载"
// Worker thread: saves one row's picture. Holds no task slot (the scheduler's workers give
// back their own).
void SavePicture(AppState& state, int row);
void ReportTransferProgress(AppState& state, int32_t announced, int32_t received, int32_t elapsedMs, int32_t row);
// Sets the row state in the picture list's model; callable from any thread.
void ShowRowStatus(AppState& state, int row, int code);

// Window thread, once a second while a run is watched (AppState::RunWatched), and at once
// after AppState::RunEnded if the front end likes; reports each run's end once.
void SpeedTick(AppState& state);
std::string InterfaceSpeedText(AppState& state, int index);
void ReadInterfaceCounters(AppState& state);   // /proc/net/dev, by /sys/class/net/<name>/ifindex
// Reads the interface table below root instead of "/" (tests); "" for the running system.
void SetInterfaceTableRoot(const std::string& root);
bool AnyRowSettled(AppState& state);
int CountSavedRows(AppState& state);
void FinishRun(AppState& state);

}  // namespace moque
