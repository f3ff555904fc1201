#include "app/album_run.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/downloads.h"
#include "app/list_reading.h"
#include "download/album_lock.h"
#include "state/app_state.h"
#include "text/text_ops.h"

namespace moque {

RunAlbum AlbumOfRow(AppState& state, int row, const RunChoices& choices) {
  RunAlbum album;
  album.row = row;
  album.kind = state.CurrentSourceKey.Get();
  album.user = state.CurrentUser.Get();
  album.address = state.Albums.Address(row);
  album.name = state.Albums.Cell(row, AlbumColumn::Name);
  album.choices = choices;
  const std::string userFolder = state.UserFolder.Get();
  album.place = {userFolder.empty() ? album.user : userFolder, state.NamesFromPath.load()};
  album.record =
      AlbumRecordOf(state, row, RunOptionsOf(choices, album.place), choices.prefix, choices.suffix);
  return album;
}

RunAlbum AlbumOfRecord(const archive::AlbumRecord& recorded, const RunChoices& run, bool namesFromPath) {
  RunAlbum album;
  album.kind = recorded.kind;
  album.user = recorded.owner;
  album.address = recorded.address;
  album.name = recorded.name;
  album.choices = ChoicesOfRecord(run, recorded);
  album.place = {recorded.userFolder, namesFromPath};
  album.record = recorded;
  album.record.lastTime = ArchiveNow();
  return album;
}

bool RunAlbumList(AppState& state, download::DownloadEngine& engine, const std::vector<RunAlbum>& albums,
                  const AlbumRunSetup& setup, AlbumRunEvents& events) {
  const SourceList& kinds = KindsOf(state);
  for (size_t i = 0; i < albums.size(); ++i) {
    if (engine.Stopping()) break;
    const RunAlbum& album = albums[i];
    const bool last = i + 1 == albums.size();
    // A sync reads albums of several kinds and owners, each as its own reading would.
    state.CurrentSourceKey.Set(album.kind);
    state.CurrentUser.Set(album.user);
    engine.SetNameParts(album.choices.prefix, album.choices.suffix);
    ClearPhotoList(state);
    archive::Archive* archive = setup.recorder ? setup.recorder->Archive() : nullptr;
    if (archive && setup.stopAfterKnown > 0)
      state.EnoughRead = KnownInARow(state, *archive, album.kind, setup.stopAfterKnown);
    const FailureReason failure = ReadAlbumPhotos(state, album.kind, album.address, album.name);
    state.EnoughRead = nullptr;
    ReportPhotoListDone(state, true);
    if (engine.Stopping()) break;

    std::vector<download::PictureJob> jobs = JobsOfList(state);
    const download::RunOptions options = RunOptionsOf(album.choices, album.place);
    // The album's folder is ours until its run ends: what another program saves there
    // meanwhile would otherwise be saved again. Its pictures are looked up once it is.
    const std::unique_ptr<download::AlbumLocks> locks = download::AlbumLocks::Take(
        jobs, options, [&engine] { return engine.Stopping(); },
        [&events](const std::string& folder) { events.FolderBusy(folder); });
    if (!locks) break;
    if (album.choices.newOnly && setup.recorder)
      setup.recorder->MarkArchived(jobs, album.kind, setup.refetchMissing, album.choices.prefix);
    const int known = static_cast<int>(std::count_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.archived; }));
    const int kind = KindIndexOfKey(kinds, album.kind);
    const bool openWeb = kind >= 0 && kinds[kind].readsOwnPages;
    const bool unread = jobs.empty() && ReadingFailed(failure, openWeb);
    events.AlbumRead(album, static_cast<int>(jobs.size()) - known, known, failure, unread);
    if (unread && setup.skipUnread) continue;
    if (setup.recorder && (!jobs.empty() || !setup.skipUnread)) setup.recorder->BeginAlbum(album.record);
    const int pictures = static_cast<int>(jobs.size());
    events.AlbumStarting(album, options, pictures, last);
    engine.RunQueue(std::move(jobs), options);
    WaitForTransfers(engine);
    // Every picture of the album is in the archive before its end is told.
    if (setup.recorder) setup.recorder->Flush();
    events.AlbumEnded(album, pictures, failure, last || engine.Stopping());
  }
  return !engine.Stopping();
}

void WaitForTransfers(download::DownloadEngine& engine) {
  if (!engine.Stopping()) return;
  while (!engine.WaitIdle(1000)) {
  }
}

bool ReadingFailed(const FailureReason& failure, bool openWeb) {
  using Kind = FailureReason::Kind;
  if (!failure.Failed() || failure.kind == Kind::Stopped) return false;
  // A service answers "not found" for a user or an album that is not there: nothing found.
  // A page of the open web that is not found is a wrong address.
  return openWeb || !(failure.kind == Kind::HttpStatus && (failure.status == 404 || failure.status == 410));
}

}  // namespace moque
