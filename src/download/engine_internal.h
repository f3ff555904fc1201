// Pieces the files of the download engine share; not for front ends.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <optional>

#include "http/failure_reason.h"
#include "state/row_state.h"

namespace moque {

struct AppState;

namespace download {

// The row state a status code stands for (none for a negative code).
std::optional<RowState> StateOfCode(int code);

// A worker's token in RunningTasks; 0 for a worker that holds no slot (single download).
int NextTaskToken();
void SavePictureTask(AppState& state, int row, int token);

// Writes the row's status only while the row still holds the picture the worker saves:
// a worker that outlives its run never writes into the rows of the next list.
void SendRowStatus(AppState& state, int row, const std::string& address, int code);
void SendRowState(AppState& state, int row, const std::string& address, RowState rowState);

// The percentage a transfer report shows, or -1 when it shows none (no length, below 3 %).
int ProgressPercent(int32_t announced, int32_t received);

// The buttons of a download that is not going: 获取 and 开始 enabled, 停止 disabled.
void EnableStartButtons(AppState& state);
// Download thread, after the download and its hold on the lists are over.
void EndDownload(AppState& state);
// Makes the save folder (GBK) with its parents; why it cannot be made or written, if so.
FailureReason PrepareSaveFolder(const std::string& gbkFolder);
// The same, with a log line naming the folder when it cannot be used.
bool SaveFolderUsable(AppState& state, const std::string& gbkFolder);

// One queue run over the current picture list; downloadOver tells, once the run is over,
// whether the download ends with it. Returns that answer.
bool RunQueue(AppState& state, const std::function<bool()>& downloadOver);
// Whether a checked album follows the album row.
bool CheckedAlbumAfter(AppState& state, int row);
// The pause between two albums of an album run.
void PauseAfterAlbum(AppState& state);

// The task count box: a whole number of at least 1 (blanks around it allowed), else -1.
int ParseTaskCount(const std::string& text);
extern const char* const kBadTaskCountMessage;

}  // namespace download
}  // namespace moque
