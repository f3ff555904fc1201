// What one command works with: the options, the console, the front end, the state and the
// run's choices.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "download/download_engine.h"
#include "app/album_run.h"
#include "app/archive_recorder.h"
#include "app/list_reading.h"
#include "app/startup.h"
#include "export/handoff_pictures.h"
#include "state/app_state.h"
#include "commands.h"
#include "console.h"
#include "console_front.h"
#include "state/held_form.h"
#include "http/failure_reason.h"
#include "http/http_client.h"
#include "service_emulator.h"

namespace moque::cli {

struct Session {
  const Options& options;
  Console& console;
  std::unique_ptr<emulator::ServiceEmulator> demo;  // --demo: the services, in-process
  std::unique_ptr<ConsoleFront> front;  // what the core tells, on standard error
  std::unique_ptr<HeldForm> form;       // the settings file's form values
  std::unique_ptr<AppState> state;
  // The run's choices: the settings file's, the environment's and the command line's.
  RunChoices choices;

  // The state goes first (it waits for its workers); then this process's kept connections
  // close, so the demo services stop at once instead of waiting for them to idle out.
  ~Session() {
    state.reset();
    front.reset();
    form.reset();
    CloseIdleConnections();
    demo.reset();
  }
};

int RunDownload(Session& session);

// How the albums of a run use the download archive.
struct ArchiveUse {
  archive::Archive* archive = nullptr;  // null: nothing is recorded or known
  bool refetchMissing = false;          // ... unless their recorded file is gone
  int stopAfterKnown = 0;               // a reading ends after so many known pictures in a row
  bool albumLines = false;              // a line for each album: new and known (sync)
  bool record = true;                   // what the run saves is recorded
};
// The choices leave recording on (the settings' "archive" is not "0", no --no-archive).
bool RecordingOn(Session& session);
// Reads and saves the albums in turn; the summary and exit status as for `download`.
int RunAlbums(Session& session, const std::vector<RunAlbum>& albums, const ArchiveUse& use);
// The archive the command's options name (--archive, or where it lives), opened; null with
// the reason on standard error when it cannot be used or --no-archive is given.
std::unique_ptr<archive::Archive> OpenArchive(Session& session);
// The picture rows as a download with the run's choices would save them (folder and name);
// with --new-only, the pictures the
// archive holds (asked through `archived`, when there is one) are left out, counted in *known.
std::vector<FarmPicture> PicturesToHand(Session& session, const ArchiveRecorder* archived, int* known = nullptr);
// `send --wait`, or `send` to several daemons: the pictures spread over them and followed.
int RunFarmSend(Session& session);
// Runs work on a thread of its own; the first Ctrl-C calls stop once and waits for work to
// return. True when a Ctrl-C came.
bool RunUntilInterrupted(const std::function<void()>& work, const std::function<void()>& stop);
// The services of the run: --demo starts the emulator, else the services file. -1 when they
// are ready, else the exit status.
int PrepareServices(Session& session, ServiceConfig* services);
// The services, the console front, the state started up with these kinds and the settings, and
// the command line's network options over the settings'. -1 when ready, else the exit status.
int StartSession(Session& session, StartUpKinds kinds);
// A Ctrl-C came during `download` (before or during the run).
bool DownloadInterrupted();

// A failure on standard error, and as a JSON "error" line with --json.
void ReportError(Session& session, const std::string& utf8Text);
// Says that the checked album of that row gave no picture, and why if known.
void ReportUnreadAlbum(Session& session, int albumRow, const FailureReason& failure);

// Why a reading was refused, as the command line says it (UTF-8).
std::string RefusalText(ReadingRefusal refusal, const std::string& utf8User);
// Prints a usage error and gives its exit status.
int UsageError(Console& console, const std::string& utf8Message);

// Texts for standard output: UTF-8 with control characters made blanks.
std::string Shown(const std::string& gbk);

}  // namespace moque::cli
