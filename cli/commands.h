// The five commands of moque-cli on the core, through the console window port.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/run_choices.h"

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
  std::string out;
  bool wait = false;             // send: follow the pictures to the end
  int goneAfter = 15;            // send --wait: seconds without an answer before a daemon is gone
  std::string servicesFile;
  bool json = false;
  bool demo = false;
  // The merged choices printed as one JSON line instead of running the command: what a run
  // with these options and this settings file would use.
  bool printChoices = false;
  // The run's choices as the command line gave them (--tasks, --max-wait, --proxy, ...):
  // merged over the settings file's when the command starts (app/run_choices.h).
  std::vector<ChoiceText> choices;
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

// Ctrl-C during `download`: the first stops the run as the stop button does, the second
// ends the program at once. Call before any thread starts.
void InstallDownloadInterrupts(Console& console);

}  // namespace moque::cli
