// Where a run's choices (state/run_choices.h) are merged, the one place: the defaults, then
// the settings file, then the environment, then the command line or the window's controls.
// The table of app/run_choices.cpp names each choice's settings key and command-line flag,
// so the command line's options, the settings file's keys and their order of precedence
// cannot disagree.
#pragma once
#include <string>
#include <vector>

#include "archive/archive.h"
#include "download/download_engine.h"
#include "state/run_choices.h"

namespace moque {

struct AppState;

// The commands a flag belongs to.
enum ChoiceCommand : unsigned {
  kChoiceDownload = 1,
  kChoiceSync = 2,
  kChoiceSend = 4,
  kChoiceReading = 8,  // albums, photos, export, recipe check: they read pages
  kChoiceArchive = 16, // archive list, archive forget
};

// One choice as the settings file and the command line name it.
struct ChoiceKey {
  const char* key = nullptr;        // in the settings file; nullptr: the command line's only
  const char* flag = nullptr;       // on the command line; nullptr: the settings file's only
  const char* valueName = nullptr;  // the flag's value (SECONDS); nullptr: a flag without one
  const char* help = "";
  unsigned commands = 0;  // ChoiceCommand bits: where the flag is offered
  // Puts the text (UTF-8) into the choices; when it cannot be used, changes nothing and says
  // what a usable value is ("needs whole seconds from 0 to 86400"), else gives "". A flag
  // without a value is given "1".
  std::string (*apply)(const std::string& text, RunChoices& choices) = nullptr;
  // The command line's own way, where it differs from the key's (a repeated flag).
  std::string (*applyFlag)(const std::string& text, RunChoices& choices) = nullptr;
  // Called once before the command line's first value of this choice: the command line's
  // values replace the settings file's as a whole (every daemon, every cookie source).
  void (*replace)(RunChoices& choices) = nullptr;
  bool repeats = false;  // the flag may be given several times, each value its own
};
const std::vector<ChoiceKey>& ChoiceKeys();

// A value given for a choice: the flag ("--max-wait") on the command line, the key for the
// window's controls. Text in UTF-8.
struct ChoiceText {
  std::string name;
  std::string text;
};

// What became of one cookie source as it was loaded.
struct CookieLoad {
  bool fromBrowser = false;  // the browser source, else the cookies.txt file
  bool loaded = false;
  int added = 0;
  std::string error;  // UTF-8, when not loaded
  std::string note;   // UTF-8: what was left out though the rest loaded ("" for nothing)
};

struct MergedChoices {
  RunChoices choices;
  // Settings-file values that cannot be used, left out ("max_wait=abc"); UTF-8.
  std::vector<std::string> unusableSettings;
  // The first command-line value that cannot be used, as a usage error: "--max-wait needs
  // whole seconds from 0 to 86400"; "" when all can.
  std::string usageError;
  // The flags the command line gave, in order.
  std::vector<std::string> given;
  // What became of the cookie sources (LoadRunChoices).
  std::vector<CookieLoad> cookies;
  bool Given(const std::string& flag) const;
};

// Merges the choices of a run: the defaults, the settings file at configPath (file-system
// form), the environment, then these values.
MergedChoices MergeRunChoices(const std::string& configPath, const std::vector<ChoiceText>& commandLine = {});
// Only the command line's values checked: the usage error, "" when none.
std::string CommandLineChoicesProblem(const std::vector<ChoiceText>& commandLine);

// The request layer's part of the choices, put in place once for the process: pacing, the
// proxy and the agent of pages of the open web. The cookies load separately (they report).
void ApplyRequestChoices(const RunChoices& choices);

// The cookie sources of the choices loaded into the request layer's store, replacing what it
// held: what became of each source that is set.
std::vector<CookieLoad> LoadChoiceCookies(const RunChoices& choices);

// Start-up (LoadSettings): the choices merged from state.ConfigPath and the command line's
// values (none for the window) into state.Choices, the request layer's part put in place
// and the cookies loaded. Settings that cannot be used, and what became of the settings'
// cookie sources, are said in the information box; cookies given on the command line are
// the caller's to report (MergedChoices::cookies).
MergedChoices LoadRunChoices(AppState& state, const std::vector<ChoiceText>& commandLine = {});
// The choices of a run the window starts: the start-up's with the controls' over them (save
// folder, task count, naming, duplicates, name parts, new-only). taskCount is -1 when the
// task box holds no whole number of at least 1.
RunChoices ChoicesOfWindow(AppState& state);

// While the settings name a proxy that cannot be used, the window's readings, downloads and
// syncs do not start: the log says why, once for each refused start.
extern const char* const kProxyRefusedText;
bool ProxyRefused(AppState& state);

// Where an album's pictures go, beside the run's choices.
struct AlbumPlace {
  std::string userFolder;      // below the save folder: the owner, or the site's host (GBK)
  bool namesFromPath = false;  // the kind names its files from the address's path
};
// A recorded album's own choices for a sync: the run's, with the album's folder, naming,
// duplicates and name parts, and only its new pictures.
RunChoices ChoicesOfRecord(const RunChoices& run, const archive::AlbumRecord& album);
// The engine's options of one album run: the one builder of RunOptions.
download::RunOptions RunOptionsOf(const RunChoices& choices, const AlbumPlace& place);

// The parsers of the values, shared by the settings file and the command line.
// A task or per-host count: a whole number from 1 to 1000.
bool ParseTasks(const std::string& text, int* tasks);
// Seconds from 0 up to a day, whole, or with up to three decimals (given in milliseconds).
bool ParseSeconds(const std::string& text, bool whole, long* value);
// An aria2 JSON-RPC address: http:// or https://, a host, an optional port from 1 to 65535,
// an optional path.
bool ValidRpcAddress(const std::string& address);
// A text for a file name part (prefix, suffix): why it is refused, or "" when it may be
// used. It may not lead out of the folder nor hold control characters.
std::string NamePartProblem(const std::string& text);

}  // namespace moque
