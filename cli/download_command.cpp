// `download`: album mode on the core's download engine, with this thread as the window
// thread that runs the speed tick.
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>  // the clocks: <chrono> itself does not build with GBK literals (its µs suffix)
#include <utility>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/downloads.h"
#include "download/download_engine.h"
#include "http/http_client.h"
#include "interrupts.h"
#include "session.h"
#include "text/text_ops.h"

namespace moque::cli {

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::ordered_json;

// What the main loop waits for. Never destroyed: the signal thread may outlive the command.
struct DownloadEvents {
  std::mutex mutex;
  std::condition_variable changed;
  int interrupts = 0;
  bool runEnded = false;
  bool downloadOver = false;
  Console* console = nullptr;
};

DownloadEvents& Events() {
  static DownloadEvents* events = new DownloadEvents;
  return *events;
}

struct Tally {
  std::mutex mutex;
  int saved = 0, failed = 0, skipped = 0;
  long long bytes = 0;
  int picturesBefore = 0;  // rows of the albums already run
  bool listCounted = false;  // the rows on the list are in picturesBefore already
  int runsEnded = 0;
  int albumsRead = 0;  // album runs that had pictures
  // Pictures in progress by row, with the moment their status last changed.
  std::map<int, Clock::time_point> active;
};

constexpr auto kWaitShown = std::chrono::seconds(5);

// "waiting: #3 45 s, #7 12 s" for the pictures whose transfer has shown no progress for a
// while, longest first; "" when none.
std::string WaitingText(const std::map<int, Clock::time_point>& active, Clock::time_point now) {
  std::vector<std::pair<Clock::duration, int>> waiting;
  for (const auto& [row, since] : active)
    if (now - since >= kWaitShown) waiting.emplace_back(now - since, row);
  if (waiting.empty()) return {};
  std::sort(waiting.rbegin(), waiting.rend());
  std::string text = "  waiting:";
  for (size_t i = 0; i < waiting.size() && i < 3; ++i)
    text += std::string(i ? "," : "") + " #" + std::to_string(waiting[i].second + 1) + " " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waiting[i].first).count()) + " s";
  if (waiting.size() > 3) text += " (+" + std::to_string(waiting.size() - 3) + ")";
  return text;
}

struct ObserverGuard {
  ListModel& list;
  int id;
  ~ObserverGuard() { list.RemoveObserver(id); }
};

const char* StatusName(PictureOutcome::Status status) {
  switch (status) {
    case PictureOutcome::Status::Saved: return "saved";
    case PictureOutcome::Status::Skipped: return "skipped";
    case PictureOutcome::Status::Failed: break;
  }
  return "failed";
}

std::string ByteText(long long bytes) {
  char text[32];
  if (bytes < 1024) std::snprintf(text, sizeof text, "%lld B", bytes);
  else if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  else std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
  return text;
}

// --name-mode and --on-duplicate (checked when parsed; the defaults otherwise).
NameMode NameModeOption(const std::string& value) {
  if (value == "file") return NameMode::FileName;
  if (value == "title") return NameMode::Title;
  return NameMode::Sequence;
}

DuplicatePolicy DuplicatePolicyOption(const std::string& value) {
  if (value == "overwrite") return DuplicatePolicy::Overwrite;
  if (value == "skip") return DuplicatePolicy::Skip;
  return DuplicatePolicy::Rename;
}

}  // namespace

bool DownloadInterrupted() {
  DownloadEvents& events = Events();
  std::lock_guard lock(events.mutex);
  return events.interrupts > 0;
}

void InstallDownloadInterrupts(Console& console) {
  DownloadEvents& events = Events();
  events.console = &console;
  InstallInterruptThread([&events](int count) {
    if (count >= 2) {
      // Pictures in transfer have no name on disk until they are complete: ending here
      // leaves no partial file.
      events.console->ClearProgress();
      events.console->Error("moque-cli: interrupted");
      std::fflush(stdout);
      std::_Exit(kExitInterrupted);
    }
    // A page request in progress (album or picture list) ends now, not at its time limit.
    StopPageRequests(true);
    std::lock_guard lock(events.mutex);
    events.interrupts = count;
    events.changed.notify_all();
  });
}

int RunDownload(Session& session) {
  const Options& o = session.options;
  ConsolePort& port = *session.port;
  AppState& state = *session.state;
  Console& console = session.console;

  port.SetSaveFolder(Utf8ToGbk(o.dir));
  port.SetTaskCountText(std::to_string(o.tasks));
  port.SetNameMode(NameModeOption(o.nameMode));
  port.SetDuplicatePolicy(DuplicatePolicyOption(o.onDuplicate));
  port.SetPrefix(Utf8ToGbk(o.prefix));
  port.SetSuffix(Utf8ToGbk(o.suffix));
  port.SetDownloadMode(DownloadMode::Albums);  // the checked albums, one after the other

  DownloadEvents& events = Events();
  Tally tally;
  state.PictureObserver = [&](const PictureOutcome& outcome) {
    {
      std::lock_guard lock(tally.mutex);
      switch (outcome.status) {
        case PictureOutcome::Status::Saved: {
          ++tally.saved;
          struct stat info {};
          if (::stat(outcome.path.c_str(), &info) == 0) tally.bytes += info.st_size;
          break;
        }
        case PictureOutcome::Status::Failed: ++tally.failed; break;
        case PictureOutcome::Status::Skipped: ++tally.skipped; break;
      }
    }
    const bool failed = outcome.status == PictureOutcome::Status::Failed;
    const std::string why = outcome.reason.Failed() ? outcome.reason.Text() : "failed";
    if (failed)
      console.Error("moque-cli: picture " + std::to_string(outcome.row + 1) + " of " + Shown(outcome.album) + " (" +
                    Shown(outcome.address) + "): " + why);
    if (o.json) {
      json line = {{"type", "picture"},
                   {"album", GbkToUtf8(outcome.album)},
                   {"row", outcome.row + 1},
                   {"title", GbkToUtf8(outcome.title)},
                   {"address", GbkToUtf8(outcome.address)},
                   {"status", StatusName(outcome.status)},
                   {"path", outcome.path}};
      if (failed) line["error"] = why;
      console.Output(line.dump(-1, ' ', false, json::error_handler_t::replace));
    }
  };
  std::vector<int> checkedRows;
  for (int row = 0; row < state.Albums.RowCount(); ++row)
    if (state.Albums.Checked(row)) checkedRows.push_back(row);
  // On the download thread, whose page failure is the album's.
  state.RunEnded = [&](bool over) {
    const int pictures = state.Photos.RowCount();
    int album = -1;
    {
      std::lock_guard lock(tally.mutex);
      tally.picturesBefore += pictures;
      tally.listCounted = true;
      if (tally.runsEnded < static_cast<int>(checkedRows.size())) album = checkedRows[tally.runsEnded];
      ++tally.runsEnded;
      if (pictures > 0) ++tally.albumsRead;
    }
    if (pictures == 0 && album >= 0 && state.StopRequested.load() == 0)
      ReportUnreadAlbum(session, album, LastPageFailure());
    std::lock_guard lock(events.mutex);
    events.runEnded = true;
    if (over) events.downloadOver = true;
    events.changed.notify_all();
  };

  // The next album's list starts when the list is emptied.
  // Status changes mark the pictures in progress.
  const ObserverGuard listObserver{
      state.Photos, state.Photos.AddObserver([&tally, &state](const ListChange& change) {
        if (change.kind == ListChange::Kind::Reset) {
          std::lock_guard lock(tally.mutex);
          tally.listCounted = false;
          tally.active.clear();
          return;
        }
        if (change.kind != ListChange::Kind::CellChanged || change.column != PhotoList::kStatusColumn) return;
        const bool finished = state.Photos.State(change.firstRow).Finished();
        std::lock_guard lock(tally.mutex);
        if (finished) tally.active.erase(change.firstRow);
        else tally.active[change.firstRow] = Clock::now();
      })};

  const int albumsChecked = static_cast<int>(checkedRows.size());
  bool stopped = false;
  auto drawProgress = [&] {
    if (!console.ProgressShown()) return;
    std::lock_guard lock(tally.mutex);
    const int done = tally.saved + tally.failed + tally.skipped;
    const int total = std::max(done, tally.picturesBefore + (tally.listCounted ? 0 : state.Photos.RowCount()));
    const int album = std::min(tally.runsEnded + (tally.listCounted ? 0 : 1), albumsChecked);
    console.SetProgress("album " + std::to_string(album) + "/" + std::to_string(albumsChecked) + "  " +
                        std::to_string(done) + "/" + std::to_string(total) + " pictures  " + ByteText(tally.bytes) +
                        "  " + GbkToUtf8(port.StatusPart(5)) + WaitingText(tally.active, Clock::now()) +
                        (stopped ? "  stopping: Ctrl-C again quits now" : ""));
  };

  const Clock::time_point start = Clock::now();
  {
    std::lock_guard lock(events.mutex);
    stopped = events.interrupts > 0;  // Ctrl-C while the album list was read
  }
  if (!stopped) {
    StartDownload(state);
    bool over = false;
    {
      std::lock_guard lock(events.mutex);
      over = events.downloadOver;
    }
    // No download thread and no end reported: the start was refused (the log says why).
    if (state.RunningWorkers() == 0 && !over) return kExitUsage;

    Clock::time_point nextTick = Clock::now() + std::chrono::seconds(1);
    while (true) {
      bool ended = false, interrupt = false;
      {
        std::unique_lock lock(events.mutex);
        events.changed.wait_until(lock, nextTick,
                                  [&] { return events.runEnded || (events.interrupts > 0 && !stopped); });
        ended = std::exchange(events.runEnded, false);
        over = events.downloadOver;
        interrupt = events.interrupts > 0 && !stopped;
      }
      if (interrupt) {
        stopped = true;
        console.Error("moque-cli: stopping after the running transfers; Ctrl-C again quits now");
        OnStopClicked(state);  // as the stop button
      }
      const bool due = Clock::now() >= nextTick;
      if (due) nextTick = Clock::now() + std::chrono::seconds(1);
      // The end of a run is reported the moment it is known, not at the next tick.
      if (port.TimerPeriod() > 0 && (ended || due)) SpeedTick(state);
      drawProgress();
      if (over && port.TimerPeriod() == 0) break;
    }
    // After a stop the running transfers end on their own; their outcomes still count.
    while (!state.WaitWorkersIdle(200)) drawProgress();
  }
  console.ClearProgress();

  const long long elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  std::lock_guard lock(tally.mutex);
  if (o.json)
    console.Output(json({{"type", "summary"},
                         {"saved", tally.saved},
                         {"failed", tally.failed},
                         {"skipped", tally.skipped},
                         {"elapsed_ms", elapsedMs}})
                       .dump());
  else
    console.Output("Saved " + std::to_string(tally.saved) + ", failed " + std::to_string(tally.failed) +
                   ", skipped " + std::to_string(tally.skipped) + " in " + std::to_string(elapsedMs / 1000) + "." +
                   std::to_string(elapsedMs % 1000 / 100) + " s" + (stopped ? " (stopped)" : ""));
  // Asked for albums and could read none of them (each was named above): a failure.
  const bool noneRead = tally.albumsRead == 0 && tally.picturesBefore == 0;
  return tally.failed > 0 || stopped || noneRead ? kExitFailed : kExitOk;
}

}  // namespace moque::cli
