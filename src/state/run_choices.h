// THE CHOICES OF A RUN: every choice a download, sync or hand-off is made with, as one value.
//
// It is built in one place only, app/run_choices.h (MergeRunChoices): the defaults below,
// then the settings file, then the environment, then the command line (moque-cli) or the
// window's controls (moque). Whatever comes later wins; nothing changes the value once it is
// built. The request layer takes its part from it once (ApplyRequestChoices), the engine
// its RunOptions (RunOptionsOf). A new choice is a field here and one row in the table of
// app/run_choices.cpp, which names its settings key and its command-line flag.
#pragma once
#include <string>
#include <vector>

#include "download/run_options.h"

namespace moque {

// How a run uses the download archive.
enum class ArchiveMode {
  Record,    // what the run saves is recorded, and --new-only reads what is known
  ReadOnly,  // the settings' "archive=0": nothing is recorded; new-only and sync still read it
  None,      // --no-archive: the archive is not opened at all
};

struct RunChoices {
  // Where and how pictures are saved. Texts are GBK.
  std::string saveFolder;
  int taskCount = 5;  // pictures in transfer at once; below 1 the run is refused
  NameMode nameMode = NameMode::Sequence;
  DuplicatePolicy duplicatePolicy = DuplicatePolicy::Rename;
  std::string prefix, suffix;
  bool newOnly = false;  // pictures the archive holds are not requested

  // The download archive: its file (file-system form; "" until merged: where it lives) and
  // its use.
  std::string archiveFile;
  ArchiveMode archive = ArchiveMode::Record;

  // Manners towards hosts.
  int perHost = 0;           // transfers to one host at once, 0: as many as the tasks
  int maxWaitSeconds = 600;  // one picture's or page's waits for refusing hosts, in all
  long sleepRequestMs = 0;   // between page requests
  long long limitRate = 0;   // bytes a second of the whole run, 0: no limit
  double ratePerHost = 0;    // requests a second to any one host at most, 0: as it accepts

  // The network. Texts are UTF-8.
  std::string cookiesFile;         // a Netscape cookies.txt
  std::string cookiesFromBrowser;  // firefox[:PROFILE], chromium[:PROFILE], chrome[:PROFILE]
  std::string proxy;               // "" the environment's (http_proxy, ...)
  // The settings ask for a proxy that cannot be used (and no --proxy replaces it): nothing is
  // requested, since going direct would bypass the proxy the user asked for.
  bool proxyRefused = false;
  std::string userAgent;           // for pages of the open web; "" a current browser's
  bool sendCookies = false;        // a hand-off gives each picture its cookies too
  // The aria2 daemons a hand-off goes to, the first one first.
  std::vector<std::string> aria2Endpoints;

  bool operator==(const RunChoices&) const = default;
};

}  // namespace moque
