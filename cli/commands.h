// The five commands of moque-cli on the core, through the console window port.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "network_options.h"

namespace moque::cli {

class Console;

enum ExitStatus {
  kExitOk = 0,
  kExitFailed = 1,    // a picture failed, the export was not written, the hand-off failed, stopped
  kExitUsage = 2,     // bad options, unknown kind, album out of range, refused user name
  kExitNoAlbums = 3,  // the album list came back empty
  kExitInterrupted = 130,  // a second Ctrl-C
};

struct Options {
  std::string command;  // albums, photos, download, export, send, sync, archive list|forget, recipe check
  std::string kind;
  std::string user;
  std::string albums;
  std::string dir;
  int tasks = 5;
  std::string nameMode = "seq";
  std::string onDuplicate = "rename";
  std::string prefix;
  std::string suffix;
  std::string out;
  std::vector<std::string> rpc;  // send: the daemons (none: the settings)
  bool wait = false;             // send: follow the pictures to the end
  int goneAfter = 15;            // send --wait: seconds without an answer before a daemon is gone
  std::string servicesFile;
  // Manners towards hosts (download), as the command line gives them: one not given is the
  // settings file's, else the default.
  std::optional<int> maxWaitSeconds;
  std::optional<int> perHost;
  std::optional<long> sleepRequestMs;
  std::optional<long long> limitRate;   // bytes a second
  std::optional<double> ratePerHost;    // requests a second to one host
  bool json = false;
  bool demo = false;
  NetworkOptions network;
  // The download archive: another file (--archive), none for this run (--no-archive).
  std::string archiveFile;
  bool noArchive = false;
  bool newOnly = false;  // download: only pictures the archive does not hold
  // sync
  int stopAfterKnown = 0;  // 0: every page is read
  bool refetchMissing = false;
  // archive forget
  long long albumId = 0;
  // recipe check
  std::string recipeFile;
  std::optional<int> recipeAlbum;
  std::optional<std::string> savedPage;  // a file
};

// Runs one command; returns the exit status. Texts in options are UTF-8.
int RunCommand(const Options& options, Console& console);
// `recipe check`: prints the rule-by-rule report; 0 when the recipe loaded and ran without an
// error, 1 when it has errors or the saved page cannot be read.
int RunRecipeCheck(const Options& options, Console& console);

// `sync`: every recorded album (or those --kind, --user and --dir choose) read again and its
// new pictures downloaded as the album was. Exit status as for `download`.
int RunSync(const Options& options, Console& console);
// `archive list` and `archive forget`.
int RunArchiveCommand(const Options& options, Console& console);

// The command line's manners towards hosts over those the settings file gave the request layer.
void ApplyPacingOptions(const Options& options);

// Ctrl-C during `download`: the first stops the run as the stop button does, the second
// ends the program at once. Call before any thread starts.
void InstallDownloadInterrupts(Console& console);

}  // namespace moque::cli
