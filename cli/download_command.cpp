// `download`: the checked albums, read and saved one after the other on a download engine of
// its own; the tally, the JSON lines and the progress line come from the engine's events.
#include <sys/stat.h>

#include <condition_variable>
#include <functional>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <mutex>
#include <thread>  // the clocks: <chrono> itself does not build with GBK literals (its µs suffix)
#include <utility>

#include <nlohmann/json.hpp>

#include "app/archive_location.h"
#include "app/album_run.h"
#include "app/archive_recorder.h"
#include "app/downloads.h"
#include "arguments.h"
#include "state/profile_file.h"
#include "app/transfer_speed.h"
#include "app/list_reading.h"
#include "download/album_lock.h"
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
  int picturesBefore = 0;  // pictures of the albums already run
  int picturesOfRun = 0;   // pictures of the album running
  bool running = false;
  int savedInRun = 0;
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

const char* StatusName(PictureOutcome::Status status) {
  switch (status) {
    case PictureOutcome::Status::Saved: return "saved";
    case PictureOutcome::Status::Skipped: return "skipped";
    case PictureOutcome::Status::Archived: return "archived";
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

bool RunUntilInterrupted(const std::function<void()>& work, const std::function<void()>& stop) {
  DownloadEvents& events = Events();
  bool done = false, interrupted = false;
  std::thread worker([&] {
    work();
    std::lock_guard lock(events.mutex);
    done = true;
    events.changed.notify_all();
  });
  {
    std::unique_lock lock(events.mutex);
    events.changed.wait(lock, [&] { return done || events.interrupts > 0; });
    interrupted = events.interrupts > 0;
  }
  if (interrupted) stop();
  worker.join();
  return interrupted;
}

namespace {

// The engine's events as the console shows them: the tally, the JSON lines, the pictures in
// progress.
class ConsoleListener : public download::EngineListener {
 public:
  ConsoleListener(Session& session, Tally& tally) : session_(session), tally_(tally) {}

  void OnRowState(const download::PictureJob& job, RowState state) override {
    std::lock_guard lock(tally_.mutex);
    if (state.Finished()) tally_.active.erase(job.row);
    else tally_.active[job.row] = Clock::now();
  }

  void OnPictureEnded(const PictureOutcome& outcome) override {
    {
      std::lock_guard lock(tally_.mutex);
      switch (outcome.status) {
        case PictureOutcome::Status::Saved: {
          ++tally_.saved;
          ++tally_.savedInRun;
          tally_.bytes += outcome.size;
          break;
        }
        case PictureOutcome::Status::Failed: ++tally_.failed; break;
        case PictureOutcome::Status::Skipped:
        case PictureOutcome::Status::Archived: ++tally_.skipped; break;
      }
    }
    const bool failed = outcome.status == PictureOutcome::Status::Failed;
    const std::string why = outcome.reason.Failed() ? outcome.reason.Text() : "failed";
    Console& console = session_.console;
    if (failed)
      console.Error("moque-cli: picture " + std::to_string(outcome.row + 1) + " of " + Shown(outcome.album) + " (" +
                    Shown(outcome.address) + "): " + why);
    if (session_.options.json) {
      json line = {{"type", "picture"},
                   {"album", GbkToUtf8(outcome.album)},
                   {"row", outcome.row + 1},
                   {"title", GbkToUtf8(outcome.title)},
                   {"address", GbkToUtf8(outcome.address)},
                   {"status", StatusName(outcome.status)},
                   {"path", nullptr}};
      // Only a file that is there is named: a failed picture's claimed name was never written.
      if (!failed && !outcome.path.empty()) line["path"] = outcome.path;
      if (failed) line["error"] = why;
      console.Output(line.dump(-1, ' ', false, json::error_handler_t::replace));
    }
  }

 private:
  Session& session_;
  Tally& tally_;
};

}  // namespace

bool RecordingOn(Session& session) {
  // The settings file may turn recording off for every run ("archive=0"); --new-only and
  // sync still read the archive then.
  return session.choices.archive == ArchiveMode::Record;
}

std::unique_ptr<archive::Archive> OpenArchive(Session& session) {
  const Options& o = session.options;
  const RunChoices& choices = session.choices;
  if (choices.archive == ArchiveMode::None || (o.command == "download" && !choices.newOnly && !RecordingOn(session)))
    return nullptr;
  const std::string path = ArchivePathOf(choices, o.demo);
  std::string problem;
  std::unique_ptr<archive::Archive> archive = archive::Archive::Open(path, &problem);
  // --new-only that cannot look its pictures up would fetch every one again: it stops here.
  const bool needed = (o.command == "download" || o.command == "send") && choices.newOnly;
  if (!problem.empty())
    session.console.Error("moque-cli: " + problem +
                          (archive ? "" : needed ? "; --new-only cannot tell new pictures" : "; nothing is recorded"));
  return archive;
}

int RunDownload(Session& session) {
  AppState& state = *session.state;
  std::vector<RunAlbum> albums;
  for (int row = 0; row < state.Albums.RowCount(); ++row)
    if (state.Albums.Checked(row)) albums.push_back(AlbumOfRow(state, row, session.choices));
  std::unique_ptr<archive::Archive> archive;
  if (!albums.empty() && !DownloadInterrupted()) {
    archive = OpenArchive(session);
    if (!archive && session.choices.newOnly) return kExitFailed;
  }
  ArchiveUse use;
  use.archive = archive.get();
  use.record = RecordingOn(session);
  return RunAlbums(session, albums, use);
}

namespace {

// "album NAME of OWNER on KIND" as the sync lines name an album.
std::string AlbumLineName(const RunAlbum& album) {
  return "album " + Shown(album.name) + " of " + Shown(album.user) + " on " + Shown(album.kind);
}

}  // namespace

int RunAlbums(Session& session, const std::vector<RunAlbum>& albums, const ArchiveUse& use) {
  const Options& o = session.options;
  AppState& state = *session.state;
  Console& console = session.console;

  DownloadEvents& events = Events();
  bool stopped = false;
  {
    std::lock_guard lock(events.mutex);
    stopped = events.interrupts > 0;  // Ctrl-C while the album list was read: only the summary
  }
  if (!stopped && albums.empty() && !use.albumLines) {
    LogLine(state, "未发现有打勾的选项...");
    return kExitUsage;
  }
  if (!stopped && session.choices.taskCount < 1) {
    LogLine(state, kBadTaskCountMessage);
    return kExitUsage;
  }
  if (!stopped && !use.albumLines && !albums.empty() && !SaveFolderUsable(state, albums.front().choices.saveFolder))
    return kExitUsage;

  Tally tally;
  download::DownloadEngine engine;
  ConsoleListener listener(session, tally);
  ArchiveRecorder recorder(use.archive, [&console](const std::string& problem) { console.Error("moque-cli: " + problem); });
  // The engine's events reach the console through the recorder: once a picture's line is
  // out, it is in the archive.
  if (!use.record) recorder.StopRecording();
  recorder.PassOn(&listener);
  engine.AddListener(recorder);
  struct Unlisten {
    download::DownloadEngine& engine;
    ArchiveRecorder& recorder;
    ~Unlisten() { engine.RemoveListener(recorder); }
  } unlisten{engine, recorder};
  int albumsFailed = 0;
  const int albumsChecked = static_cast<int>(albums.size());
  TransferSpeed speed;
  std::string speedText;
  auto drawProgress = [&] {
    if (!console.ProgressShown()) return;
    std::lock_guard lock(tally.mutex);
    const int done = tally.saved + tally.failed + tally.skipped;
    const int total = std::max(done, tally.picturesBefore + tally.picturesOfRun);
    const int album = std::min(tally.runsEnded + (tally.running ? 1 : 0), albumsChecked);
    console.SetProgress("album " + std::to_string(album) + "/" + std::to_string(albumsChecked) + "  " +
                        std::to_string(done) + "/" + std::to_string(total) + " pictures  " + ByteText(tally.bytes) +
                        "  " + speedText + WaitingText(tally.active, Clock::now()) +
                        (stopped ? "  stopping: Ctrl-C again quits now" : ""));
  };

  // The album run's steps as the console shows them.
  struct Events : AlbumRunEvents {
    Session& session;
    Tally& tally;
    const ArchiveUse& use;
    download::DownloadEngine& engine;
    int& albumsFailed;
    uint32_t runStart = 0;
    Events(Session& s, Tally& t, const ArchiveUse& u, download::DownloadEngine& e, int& failed)
        : session(s), tally(t), use(u), engine(e), albumsFailed(failed) {}

    void AlbumRead(const RunAlbum& album, int fresh, int known, const FailureReason& failure, bool unread) override {
      if (!use.albumLines) return;
      Console& console = session.console;
      std::string text = AlbumLineName(album) + ": ";
      text += unread ? "cannot be read: " + failure.Text()
                     : std::to_string(fresh) + " new, " + std::to_string(known) + " known";
      if (unread) ++albumsFailed;
      if (session.options.json) {
        json line = {{"type", "album"},          {"album", GbkToUtf8(album.name)}, {"owner", GbkToUtf8(album.user)},
                     {"kind", GbkToUtf8(album.kind)}, {"new", unread ? 0 : fresh},      {"known", known}};
        if (unread) line["error"] = failure.Text();
        console.Output(line.dump(-1, ' ', false, json::error_handler_t::replace));
      } else {
        console.Output(text);
      }
    }
    void FolderBusy(const std::string& folder) override {
      session.console.Error("moque-cli: another program is downloading into " + folder + "; waiting for it to end");
    }
    void AlbumStarting(const RunAlbum&, const download::RunOptions&, int pictures, bool) override {
      {
        std::lock_guard lock(tally.mutex);
        tally.running = true;
        tally.picturesOfRun = pictures;
        tally.savedInRun = 0;
        tally.active.clear();
      }
      LogLine(*session.state, kRunStartText);
      runStart = UptimeMs();
    }
    void AlbumEnded(const RunAlbum& album, int pictures, const FailureReason& failure, bool) override {
      int saved = 0;
      {
        std::lock_guard lock(tally.mutex);
        tally.running = false;
        tally.picturesBefore += tally.picturesOfRun;
        tally.picturesOfRun = 0;
        ++tally.runsEnded;
        if (pictures > 0) ++tally.albumsRead;
        saved = tally.savedInRun;
      }
      LogLine(*session.state, CompletionText(saved));
      LogLine(*session.state, ElapsedText(UptimeMs() - runStart));
      if (pictures == 0 && !engine.Stopping() && !use.albumLines) ReportUnreadAlbum(session, album.row, failure);
      // A page its host still refused after the longest wait cut the album's reading short:
      // what was read is saved, and the run is not a success.
      if (pictures > 0 && failure.kind == FailureReason::Kind::StillRefused) {
        ReportError(session, "album " + std::to_string(album.row + 1) + " (" + Shown(album.name) +
                                 "): its pages could not all be read: " + failure.Text());
        ++albumsFailed;
      }
    }
  } albumEvents(session, tally, use, engine, albumsFailed);
  AlbumRunSetup setup;
  setup.recorder = use.archive ? &recorder : nullptr;
  setup.refetchMissing = use.refetchMissing;
  setup.stopAfterKnown = use.stopAfterKnown;
  setup.skipUnread = use.albumLines;

  // The download thread: each album read and run in turn.
  auto runAlbums = [&] {
    RunAlbumList(state, engine, albums, setup, albumEvents);
    std::lock_guard lock(events.mutex);
    events.downloadOver = true;
    events.changed.notify_all();
  };

  const Clock::time_point start = Clock::now();
  if (!stopped) {
    std::thread downloadThread(runAlbums);
    Clock::time_point nextTick = Clock::now() + std::chrono::seconds(1);
    speedText = speed.Text() + "kb/s";
    for (bool over = false; !over;) {
      bool interrupt = false;
      {
        std::unique_lock lock(events.mutex);
        events.changed.wait_until(lock, nextTick,
                                  [&] { return events.downloadOver || (events.interrupts > 0 && !stopped); });
        over = events.downloadOver;
        interrupt = events.interrupts > 0 && !stopped;
      }
      if (interrupt) {
        stopped = true;
        console.Error("moque-cli: stopping after the running transfers; Ctrl-C again quits now");
        LogLine(state, "正在停止下载...");
        engine.Stop();
      }
      if (Clock::now() >= nextTick) {
        nextTick = Clock::now() + std::chrono::seconds(1);
        speedText = speed.Text() + "kb/s";
      }
      drawProgress();
    }
    downloadThread.join();
    // After a stop the running transfers end on their own; their outcomes still count.
    while (!engine.WaitIdle(200)) drawProgress();
    recorder.Flush();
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
  // A sync's album with no picture left (all of them removed) is no failure; one that
  // cannot be read is.
  const bool noneRead = !use.albumLines && tally.albumsRead == 0 && tally.picturesBefore == 0;
  return tally.failed > 0 || stopped || noneRead || albumsFailed > 0 ? kExitFailed : kExitOk;
}

}  // namespace moque::cli
