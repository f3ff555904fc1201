// `sync`: the albums of the download archive read again, each downloading only its new
// pictures into its folder with the naming it was downloaded with.
#include <algorithm>

#include "app/archive_recorder.h"
#include "app/downloads.h"
#include "app/startup.h"
#include "arguments.h"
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

}  // namespace

int RunSync(const Options& o, Console& console) {
  if (o.noArchive) return UsageError(console, "sync works from the download archive: --no-archive cannot be used");
  StartUpKinds kinds = LoadStartUpKinds(StartUpConfigPath(o.demo), o.demo);
  std::string kindKey;
  if (!o.kind.empty()) {
    const int kind = ParseKind(o.kind, kinds.kinds);
    if (kind < 0) return UsageError(console, "unknown kind \"" + o.kind + "\": use " + KindChoices());
    kindKey = kinds.kinds[kind].key;
  }
  if (!FitsGbk(o.user)) return UsageError(console, "--user holds characters outside GBK");
  const SourceList kindList = kinds.kinds;

  Session session{o, console, nullptr, nullptr, nullptr};
  if (int status = StartSession(session, std::move(kinds)); status >= 0) return status;
  AppState& state = *session.state;

  std::unique_ptr<archive::Archive> archive = OpenArchive(session);
  if (!archive) return kExitFailed;
  const std::string user = Utf8ToGbk(o.user);
  const std::string under = o.dir.empty() ? std::string() : FolderKey(AbsoluteFolder(o.dir));
  std::vector<AlbumPlan> plans;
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
    AlbumPlan plan;
    plan.row = state.Albums.RowCount();
    AddAlbumRow(state, album.name, "", album.address);
    plan.kind = album.kind;
    plan.user = album.owner;
    plan.options.saveFolder = Utf8ToGbk(album.saveFolder);
    plan.options.userFolder = album.userFolder;
    plan.options.taskCount = o.tasks;
    plan.options.nameMode = static_cast<NameMode>(album.nameMode);
    plan.options.duplicatePolicy = static_cast<DuplicatePolicy>(album.duplicatePolicy);
    plan.options.namesFromPath = kindList[kind].namesFromPath;
    plan.options.continueNumbers = true;
    plan.options.perHost = o.perHost ? *o.perHost : PerHostSetting(state);
    plan.options.maxWaitSeconds = GetRequestPacing().maxWaitSeconds;
    plan.prefix = album.prefix;
    plan.suffix = album.suffix;
    plans.push_back(std::move(plan));
  }
  if (plans.empty()) {
    console.Error("moque-cli: the download archive " + archive->Path() + " holds no album to sync");
    return kExitNoAlbums;
  }
  ArchiveUse use;
  use.archive = archive.get();
  use.newOnly = true;
  use.refetchMissing = o.refetchMissing;
  use.stopAfterKnown = o.stopAfterKnown;
  use.albumLines = true;
  use.record = RecordingOn(session);
  return RunAlbums(session, plans, use);
}

}  // namespace moque::cli
