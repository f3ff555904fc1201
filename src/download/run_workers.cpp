#include "download/run_workers.h"

#include <algorithm>

#include "download/engine_internal.h"
#include "state/app_state.h"

namespace moque::download {

RunWorkers::RunWorkers(AppState& state, int rows, int taskCount) : state_(state) {
  cursor_->rows = rows;
  const int workers = std::min(rows, taskCount);
  for (int i = 0; i < workers; ++i) {
    {
      std::lock_guard lock(cursor_->mutex);
      ++cursor_->running;
    }
    if (!StartWorker(state, [&state, cursor = cursor_] { Serve(state, cursor); })) {
      std::lock_guard lock(cursor_->mutex);
      --cursor_->running;
    }
  }
}

void RunWorkers::Close() {
  std::lock_guard lock(cursor_->mutex);
  cursor_->closed = true;
}

void RunWorkers::WaitEnded(int pollMs) {
  std::unique_lock lock(cursor_->mutex);
  while (cursor_->running > 0 && state_.StopRequested.load() == 0)
    cursor_->ended.wait_for(lock, std::chrono::milliseconds(pollMs));
}

void RunWorkers::Serve(AppState& state, const std::shared_ptr<Cursor>& cursor) {
  for (;;) {
    int row = 0;
    int token = 0;
    {
      std::lock_guard lock(cursor->mutex);
      if (cursor->closed || cursor->next >= cursor->rows || state.StopRequested.load() != 0) {
        if (--cursor->running == 0) cursor->ended.notify_all();
        return;
      }
      row = cursor->next++;
      token = NextTaskToken();
      {
        std::lock_guard tasks(state.DownloadLock);
        state.RunningTasks.push_back(token);
      }
      // The bar counts started pictures; shown under the cursor's lock so it never goes back.
      const int percent = static_cast<int>(static_cast<long long>(row + 1) * 100 / cursor->rows);
      if (percent != cursor->shownPercent) {
        cursor->shownPercent = percent;
        SetProgress(state, percent);
      }
    }
    SavePictureTask(state, row, token);
  }
}

}  // namespace moque::download
