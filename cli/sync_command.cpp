// `sync`: the albums of the download archive read again, each downloading only its new
// pictures into its folder with the naming it was downloaded with.
#include <algorithm>

#include "app/archive_recorder.h"
#include "app/startup.h"
#include "arguments.h"
#include "download/save_folder.h"
#include "http/http_client.h"
#include "selection.h"
#include "session.h"
#include "sources/source_table.h"
#include "state/list_models.h"
#include "text/text_ops.h"

namespace moque::cli {
namespace {

// The folder with one "/" at its end, so that /a/b never counts as under /a/bc.
std::string FolderKey(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Why an album cannot be synced into the folders it was downloaded into, "" when it can.
std::string RecordedFolderProblem(const archive::AlbumRecord& album) {
  using Problem = download::SaveFolderCheck::Problem;
  const download::SaveFolderCheck check = download::CheckRecordedFolder(album.saveFolder, album.userFolder);
  switch (check.problem) {
    case Problem::None: return "";
    case Problem::NotAbsolute: return "its save folder " + check.path + " is recorded as a relative path";
    case Problem::Unmounted: return "the drive of its save folder is not mounted at " + check.path;
    case Problem::Missing: return "its save folder " + check.path + " is not there";
    case Problem::Outside: return "its owner folder " + Shown(album.userFolder) + " leads outside its save folder";
  }
  return "";
}

}  // namespace

int RunSync(const Options& o, Console& console) {
  if (std::any_of(o.choices.begin(), o.choices.end(), [](const ChoiceText& c) { return c.name == "--no-archive"; }))
    return UsageError(console, "sync works from the download archive: --no-archive cannot be used");
  StartUpKinds kinds = LoadStartUpKinds(StartUpConfigPath(o.demo), o.demo);
  std::string kindKey;
  if (!o.kind.empty()) {
    const int kind = ParseKind(o.kind, kinds.kinds);
    if (kind < 0) return UsageError(console, "unknown kind \"" + o.kind + "\": use " + KindChoices());
    kindKey = kinds.kinds[kind].key;
  }
  if (!FitsGbk(o.user)) return UsageError(console, "--user holds characters outside GBK");
  const SourceList kindList = kinds.kinds;

  Session session{o, console, nullptr, nullptr, nullptr, nullptr, {}};
  if (int status = StartSession(session, std::move(kinds)); status >= 0) return status;

  std::unique_ptr<archive::Archive> archive = OpenArchive(session);
  if (!archive) return kExitFailed;
  const std::string user = Utf8ToGbk(o.user);
  const std::string under = o.dir.empty() ? std::string() : FolderKey(AbsoluteFolder(o.dir));
  std::vector<RunAlbum> plans;
  int skipped = 0;
  for (const archive::AlbumRecord& album : archive->Albums()) {
    if (!kindKey.empty() && album.kind != kindKey) continue;
    if (!o.user.empty() && album.owner != user) continue;
    if (!under.empty() && FolderKey(album.saveFolder).rfind(under, 0) != 0) continue;
    const int kind = KindIndexOfKey(kindList, album.kind);
    if (kind < 0) {
      ReportError(session, "album " + Shown(album.name) + " of " + Shown(album.owner) + " on " + Shown(album.kind) +
                               ": cannot be read: no such kind any more");
      continue;
    }
    // Nothing is written where the album was not: a drive that is not there, a folder gone,
    // or folders leading out of the save folder skip the album, and the run ends failed.
    if (const std::string problem = RecordedFolderProblem(album); !problem.empty()) {
      ReportError(session, "album " + Shown(album.name) + " of " + Shown(album.owner) + " on " + Shown(album.kind) +
                               ": skipped: " + problem);
      ++skipped;
      continue;
    }
    plans.push_back(AlbumOfRecord(album, session.choices, kindList[kind].namesFromPath));
  }
  if (plans.empty() && skipped > 0) return kExitFailed;
  if (plans.empty()) {
    console.Error("moque-cli: the download archive " + archive->Path() + " holds no album to sync");
    return kExitNoAlbums;
  }
  ArchiveUse use;
  use.archive = archive.get();
  use.refetchMissing = o.refetchMissing;
  use.stopAfterKnown = o.stopAfterKnown;
  use.albumLines = true;
  use.record = RecordingOn(session);
  const int status = RunAlbums(session, plans, use);
  return status == 0 && skipped > 0 ? kExitFailed : status;
}

}  // namespace moque::cli
