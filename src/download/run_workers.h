// The picture workers of one queue run: at most the task count of threads, each taking the
// run's next row itself once its picture is done. No thread hands a picture to another, so
// a picture costs no wake-up beyond its own transfer.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>

namespace moque {

struct AppState;

namespace download {

class RunWorkers {
 public:
  // Starts min(taskCount, rows) workers over rows 0 .. rows-1, in row order.
  RunWorkers(AppState& state, int rows, int taskCount);
  // Closes the run: a worker that outlives a stopped run never takes a row of the next one.
  void Close();
  ~RunWorkers() { Close(); }
  RunWorkers(const RunWorkers&) = delete;
  RunWorkers& operator=(const RunWorkers&) = delete;

  // Returns once every worker has taken its last row and ended, or at a stop (looked at
  // every pollMs) while transfers may still go on.
  void WaitEnded(int pollMs);

 private:
  struct Cursor {
    std::mutex mutex;
    std::condition_variable ended;
    int next = 0;
    int rows = 0;
    int running = 0;
    int shownPercent = -1;
    bool closed = false;
  };
  static void Serve(AppState& state, const std::shared_ptr<Cursor>& cursor);

  AppState& state_;
  std::shared_ptr<Cursor> cursor_ = std::make_shared<Cursor>();
};

}  // namespace download
}  // namespace moque
