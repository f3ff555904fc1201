/*
 * Picks the archive's path by precedence, the first match winning: the choices, the demo's own
 * file, MOQUE_ARCHIVE, the settings' folder, then the user's data folder.
 */
#include "app/archive_location.h"

#include <cstdlib>

#include "app/startup.h"
#include "state/profile_file.h"

namespace moque {
namespace {

std::string FolderOf(const std::string& path) {
  // The slash is kept so that a file name can be appended: "/a/b.ini" gives "/a/".
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Named(const char* variable) {
  const char* value = std::getenv(variable);
  // An unset variable reads as an empty one; a std::string must not be built from null.
  return value != nullptr ? value : "";
}

}  // namespace

std::string DefaultArchivePath(bool demo) {
  // Decided before MOQUE_ARCHIVE is read, so that variable cannot point a demo at another archive.
  if (demo) return FolderOf(DemoConfigPath()) + "archive-demo.sqlite3";
  if (std::string named = Named("MOQUE_ARCHIVE"); !named.empty()) return named;
  // A portable program (settings beside it) or settings of their own keep the archive with them.
  if (!Named("MOQUE_CONFIG").empty() || ProgramFolderTakesFiles(ProgramFolder()))
    return FolderOf(DefaultConfigPath()) + "archive.sqlite3";
  std::string base = Named("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as if unset.
  if (base.empty() || base[0] != '/') {
    const std::string home = HomeFolder();
    base = home.empty() ? FolderOf(DefaultConfigPath()) : home + "/.local/share";
  }
  return base + "/moque/archive.sqlite3";
}

std::string ArchivePathOf(const RunChoices& choices, bool demo) {
  return choices.archiveFile.empty() ? DefaultArchivePath(demo) : choices.archiveFile;
}

}  // namespace moque
