// `send --wait` and `send` to several daemons: the pictures spread over the aria2 daemons and,
// with --wait, followed until each is saved or failed.
#include <algorithm>
#include <map>
#include <thread>  // the clocks: <chrono> itself does not build with GBK literals (its µs suffix)

#include <nlohmann/json.hpp>

#include "app/archive_recorder.h"
#include "app/aria2_follow.h"
#include "app/downloads.h"
#include "app/run_choices.h"
#include "export/aria2_endpoints.h"
#include "export/aria2_farm.h"
#include "session.h"
#include "text/text_ops.h"

namespace moque::cli {

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::ordered_json;

// Kept on one line, so each event is one line of output. Bytes that are not valid UTF-8 are
// replaced instead of making dump throw.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The farm's events as the console shows them, and the tally of the summary.
class FarmConsole : public FarmListener {
 public:
  // Only references are kept, so the session, the pictures and the recorder must outlive this
  // object. FarmOutcome::picture is an index into the pictures, so their order must not change
  // once the farm has them.
  FarmConsole(Session& session, const std::vector<FarmPicture>& pictures, ArchiveRecorder& recorder)
      : session_(session), pictures_(pictures), recorder_(recorder) {}

  // Counts the outcome first, then records it, then decides whether to show it, so the tally and
  // the archive do not depend on what is printed.
  void OnPictureEnded(const FarmOutcome& outcome) override {
    const FarmPicture& picture = pictures_[static_cast<size_t>(outcome.picture)];
    const bool saved = outcome.status == FarmOutcome::Status::Saved;
    ++(saved ? saved_ : failed_);
    if (saved) {
      recorder_.OnPictureEnded(ArrivedPicture(picture, outcome));
      recorder_.Flush();  // its line only once it is in the archive
    }
    // Before Following() a saved picture is counted and recorded but gets no line; a failure is
    // shown at any time.
    if (!following_ && saved) return;
    Console& console = session_.console;
    if (session_.options.json) {
      // The list's texts are GBK and converted for JSON. The path is UTF-8 already, which is why
      // the plain line further down turns it into GBK before Shown.
      json line = {{"type", "picture"},
                   {"album", GbkToUtf8(picture.album)},
                   {"row", picture.row + 1},
                   {"title", GbkToUtf8(picture.title)},
                   {"address", GbkToUtf8(picture.address)},
                   {"status", saved ? "saved" : "failed"},
                   {"path", outcome.path},
                   {"endpoint", outcome.endpoint}};
      if (!saved) line["error"] = outcome.error;
      console.Output(Dump(line));
    }
    const std::string which = "picture " + std::to_string(picture.row + 1) + " of " + Shown(picture.album);
    // With --json a failure is told twice: in the JSON line above and here on standard error.
    if (!saved)
      console.Error("moque-cli: " + which + " (" + Shown(picture.address) + "): " + outcome.error + " (aria2 at " +
                    outcome.endpoint + ")");
    else if (!session_.options.json)
      console.Output("saved " + which + ": " + Shown(Utf8ToGbk(outcome.path)) + " (aria2 at " + outcome.endpoint + ")");
  }

  void OnEndpointNote(const std::string& endpoint, const std::string& text) override {
    session_.console.Error("moque-cli: the download manager at " + endpoint + " " + text);
  }

  void Following() { following_ = true; }
  int Saved() const { return saved_; }
  int Failed() const { return failed_; }

 private:
  Session& session_;
  const std::vector<FarmPicture>& pictures_;
  ArchiveRecorder& recorder_;
  bool following_ = false;  // before --wait follows, only failures to hand off are shown
  int saved_ = 0, failed_ = 0;
};

// "http://a:6800/jsonrpc: 3 pictures (#1, #4, #9)" for each daemon still holding pictures.
std::vector<std::string> PendingLines(const std::vector<FarmPending>& pending, const std::vector<FarmPicture>& pictures) {
  // The map gathers the rows of each daemon and puts the lines in order of endpoint.
  std::map<std::string, std::vector<int>> byEndpoint;
  // p.picture is the place in the handed pictures, while row is the place in the photo list. The
  // two differ once archived pictures are left out, so the number shown comes from row.
  for (const FarmPending& p : pending) byEndpoint[p.endpoint].push_back(pictures[static_cast<size_t>(p.picture)].row + 1);
  std::vector<std::string> lines;
  for (const auto& [endpoint, rows] : byEndpoint) {
    std::string line = endpoint + ": " + std::to_string(rows.size()) + (rows.size() == 1 ? " picture (" : " pictures (");
    // At most 20 rows are named while the count stays the full one: 23 rows give "23 pictures (#1,
    // ...", 20 numbers in all, then ", ...".
    for (size_t i = 0; i < rows.size() && i < 20; ++i) line += (i ? ", #" : "#") + std::to_string(rows[i]);
    if (rows.size() > 20) line += ", ...";
    lines.push_back(line + ")");
  }
  return lines;
}

}  // namespace

// Turns the photo list into hand-off jobs in three steps: build the jobs, mark those the archive
// holds, then make the pictures from them. The marking has to come before both the count and the
// hand-off, which read it.
std::vector<FarmPicture> PicturesToHand(Session& session, const ArchiveRecorder* archived, int* known) {
  AppState& state = *session.state;
  const RunChoices& choices = session.choices;
  const std::string userFolder = state.UserFolder.Get();
  // The owner folder is the user folder when one is set, else the current user's name.
  const download::RunOptions options =
      RunOptionsOf(choices, {userFolder.empty() ? state.CurrentUser.Get() : userFolder, state.NamesFromPath.load()});
  std::vector<download::PictureJob> jobs = JobsOfList(state);
  if (choices.newOnly && archived) archived->MarkArchived(jobs, state.CurrentSourceKey.Get());
  if (known) *known = static_cast<int>(std::count_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.archived; }));
  return HandOffPictures(jobs, options, choices.prefix, choices.suffix);
}

// Resolves the daemons, builds the pictures, connects and hands them over; without --wait it ends
// there with a summary, else it follows them until they end or Ctrl-C comes. Exit status is
// kExitOk only when nothing was left unsent or, with --wait, unsaved.
int RunFarmSend(Session& session) {
  const Options& o = session.options;
  AppState& state = *session.state;
  Console& console = session.console;

  std::vector<Aria2Endpoint> endpoints;
  std::string error;
  if (!Aria2Endpoints(state, session.choices.aria2Endpoints, &endpoints, &error)) {
    console.Error("moque-cli: " + Shown(error));
    return kExitFailed;
  }
  FarmOptions options;
  options.goneAfter = std::chrono::seconds(o.goneAfter);
  Aria2Farm farm(endpoints, options);
  // Followed pictures that arrive are recorded as downloaded ones are; --new-only asks the
  // archive which pictures it holds.
  const bool recording = o.wait && RecordingOn(session);
  std::unique_ptr<archive::Archive> archive;
  // The archive is opened only when there are rows and something needs it, so a plain send does
  // not touch it.
  if (state.Photos.RowCount() > 0 && (recording || session.choices.newOnly)) {
    archive = OpenArchive(session);
    // Without the archive --new-only cannot tell which pictures are known, so the command ends
    // before anything is sent. When it was wanted for recording only, the send goes on without it.
    if (!archive && session.choices.newOnly) return kExitFailed;
  }
  // The recorder gets a bare pointer, so the archive is declared before it and destroyed after it.
  ArchiveRecorder recorder(archive.get(), [&console](const std::string& problem) { console.Error("moque-cli: " + problem); });
  // The recorder is made even when nothing is to be recorded, because PicturesToHand asks it which
  // pictures are archived.
  if (!recording) recorder.StopRecording();
  recorder.BeginRun(state.CurrentSourceKey.Get(), state.CurrentUser.Get());
  int known = 0;
  std::vector<FarmPicture> pictures = PicturesToHand(session, &recorder, &known);
  if (session.choices.sendCookies) AttachCookies(pictures);
  FarmConsole listener(session, pictures, recorder);
  const Clock::time_point start = Clock::now();
  // An empty list contacts no daemon. That leaves usable at 0 too, so the later checks also look
  // at pictures.empty() to tell it from daemons that could not be used.
  const int usable = pictures.empty() ? 0 : farm.Connect(listener);
  FarmHandOff handed;
  const Clock::time_point handStart = Clock::now();
  if (usable > 0) handed = farm.Hand(pictures, listener);
  else handed.pictures = static_cast<int>(pictures.size());
  // Covers the hand-off alone; connecting is timed only in elapsedMs below, which runs from start.
  const long long handOffMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - handStart).count();
  if (!pictures.empty() && usable == 0) console.Error("moque-cli: no download manager took the pictures");
  if (!o.wait) {
    // The plain text cuts the time to tenths without rounding: 2380 ms gives 2380 / 1000 = 2 and
    // 380 / 100 = 3, so "2.3 s".
    if (o.json) console.Output(Dump({{"type", "summary"}, {"sent", handed.accepted}, {"handoff_ms", handOffMs}}));
    else
      console.Output("Sent " + std::to_string(handed.accepted) + " of " + std::to_string(handed.pictures) +
                     " pictures to " + std::to_string(usable) + " download managers in " +
                     std::to_string(handOffMs / 1000) + "." + std::to_string(handOffMs % 1000 / 100) + " s");
    // Fails when no daemon was usable for a list with pictures, or when some were not accepted: 9
    // of 10 is a failure. An empty list is a success.
    return (usable == 0 && !pictures.empty()) || handed.accepted < handed.pictures ? kExitFailed : kExitOk;
  }

  // Must come before Follow, or saved pictures would get no lines. Failures from the hand-off are
  // already in the tally and stay there.
  listener.Following();
  // Follow runs on a thread of its own and Ctrl-C calls Stop; the call returns only after Follow
  // has, so the tally and Pending are read once following is over.
  const bool stopped = RunUntilInterrupted([&] { farm.Follow(listener); }, [&] { farm.Stop(); });
  if (stopped) {
    const std::vector<std::string> lines = PendingLines(farm.Pending(), pictures);
    console.Error("moque-cli: stopped following" +
                  std::string(lines.empty() ? "" : "; these pictures are still with their daemons and go on there:"));
    for (const std::string& line : lines) console.Error("  " + line);
  }
  const long long elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  if (o.json)
    console.Output(Dump({{"type", "summary"},
                         {"sent", handed.accepted},
                         {"handoff_ms", handOffMs},
                         {"saved", listener.Saved()},
                         {"failed", listener.Failed()},
                         {"skipped", known},
                         {"elapsed_ms", elapsedMs}}));
  else
    console.Output("Saved " + std::to_string(listener.Saved()) + ", failed " + std::to_string(listener.Failed()) +
                   ", skipped " + std::to_string(known) + " in " + std::to_string(elapsedMs / 1000) + "." + std::to_string(elapsedMs % 1000 / 100) +
                   " s" + (stopped ? " (stopped)" : ""));
  // Measured against the pictures handed over, not the whole list: of 10 rows with 4 left out as
  // known, 6 saved is complete. A picture that failed or is still pending makes it incomplete, and
  // a Ctrl-C fails the command even when all were saved.
  const bool complete = listener.Saved() == static_cast<int>(pictures.size());
  return complete && !stopped ? kExitOk : kExitFailed;
}

}  // namespace moque::cli
