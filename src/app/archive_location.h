// Where the download archive lives.
#pragma once
#include <string>

#include "state/run_choices.h"

namespace moque {

// The archive a start uses (file-system form): MOQUE_ARCHIVE when it names a file; beside
// the settings file when that is beside the program or named by MOQUE_CONFIG; else
// $XDG_DATA_HOME/moque/archive.sqlite3 (~/.local/share/moque/). A demo keeps its own,
// archive-demo.sqlite3 beside config-demo.ini, and never opens the real one.
std::string DefaultArchivePath(bool demo);
// The archive the choices name (--archive), else DefaultArchivePath.
std::string ArchivePathOf(const RunChoices& choices, bool demo);

}  // namespace moque
