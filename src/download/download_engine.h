// The download engine: start of a run, the scheduler, saving one picture, the speed tick
// and the end-of-run report.
#pragma once
#include <cstdint>
#include <string>

namespace moque {

struct AppState;

// Row status codes a worker reports: 0 "X", 1 "√", 2 "…", 3 and above a percentage.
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
};

void StartDownload(AppState& state);           // window thread: the start button
void RunDownloadQueue(AppState& state);        // download thread
void DownloadCheckedAlbums(AppState& state);   // download thread, album mode
bool AnyAlbumChecked(AppState& state);
bool AllRowsFinished(AppState& state);

void SingleDownload(AppState& state);          // window thread: "单张下载"
void SavePicture(AppState& state, int row);    // worker thread
bool PathTaken(AppState& state, const std::string& path);  // DownloadLock held
void ReportTransferProgress(AppState& state, int32_t announced, int32_t received, int32_t elapsedMs, int32_t row);
void ShowRowStatus(AppState& state, int row, int code);

void SpeedTick(AppState& state);               // window thread, once a second
std::string InterfaceSpeedText(AppState& state, int index);
void ReadInterfaceCounters(AppState& state);
bool AnyRowSettled(AppState& state);
int CountSavedRows(AppState& state);
void FinishRun(AppState& state);

}  // namespace moque
