// The album run: the one use case of every front end that downloads albums (the window's
// 开始 in album mode and its sync, moque-cli download and sync). Each album in turn: its
// pictures read into the picture list, the jobs built (those the archive holds marked), its
// folder claimed, the album recorded, the engine run. The front end hears each step by
// meaning (AlbumRunEvents) and shows the engine's own events as it likes; how a run looks is
// all that differs between front ends.
#pragma once
#include <string>
#include <vector>

#include "app/archive_recorder.h"
#include "app/run_choices.h"
#include "download/download_engine.h"
#include "http/failure_reason.h"

namespace moque {

struct AppState;

// One album of a run, with every choice it is saved with, fixed when the run starts.
struct RunAlbum {
  int row = -1;                // its row in the album list; -1 for a recorded album (sync)
  std::string kind, user;      // the kind's key and the owner, as its reading takes them (GBK)
  std::string address, name;   // GBK
  RunChoices choices;
  AlbumPlace place;
  archive::AlbumRecord record;  // what the archive records of it
};

// The album of the list's row, as the current reading (kind, owner, their folder) has it.
RunAlbum AlbumOfRow(AppState& state, int row, const RunChoices& choices);
// A recorded album read again by a sync, with the naming it was downloaded with; namesFromPath
// is its kind's.
RunAlbum AlbumOfRecord(const archive::AlbumRecord& album, const RunChoices& run, bool namesFromPath);

struct AlbumRunSetup {
  ArchiveRecorder* recorder = nullptr;  // null: nothing is known or recorded
  bool refetchMissing = false;          // with new-only: a known picture whose file is gone comes again
  int stopAfterKnown = 0;               // a reading ends after so many known pictures in a row
  bool skipUnread = false;              // an album that could not be read is not run (sync)
};

// What the run tells its front end, on the run's thread.
class AlbumRunEvents {
 public:
  virtual ~AlbumRunEvents() = default;
  // The album's pictures were read: the new ones and the known ones, and why the reading
  // failed. unread: it gave nothing because it could not be read (ReadingFailed).
  virtual void AlbumRead(const RunAlbum& /*album*/, int /*fresh*/, int /*known*/, const FailureReason& /*failure*/,
                         bool /*unread*/) {}
  // Another program downloads into one of the album's folders: the run waits for it.
  virtual void FolderBusy(const std::string& /*utf8Folder*/) {}
  // The album's jobs go to the engine now (pictures may be 0); last: no album follows it.
  virtual void AlbumStarting(const RunAlbum& /*album*/, const download::RunOptions& /*options*/, int /*pictures*/,
                             bool /*last*/) {}
  // The album's run is over, every picture of it ended, after a stop too (and recorded);
  // last: no album follows (the list ended or the run stopped).
  virtual void AlbumEnded(const RunAlbum& /*album*/, int /*pictures*/, const FailureReason& /*failure*/,
                          bool /*last*/) {}
};

// Runs the albums in turn on the engine, on the caller's thread, until the list ends or the
// engine is stopped. The engine's listeners (the recorder among them) hear every picture.
// False when it stopped.
bool RunAlbumList(AppState& state, download::DownloadEngine& engine, const std::vector<RunAlbum>& albums,
                  const AlbumRunSetup& setup, AlbumRunEvents& events);

// After a stop, the pictures still in transfer end on their own: waits for them, so that
// their outcomes are counted and recorded before the run is reported over. Returns at once
// when the engine is not stopping.
void WaitForTransfers(download::DownloadEngine& engine);

// A reading that failed (no answer, an error status other than not found; for a kind that
// reads the open web any error status), rather than found nothing.
bool ReadingFailed(const FailureReason& failure, bool openWeb);

}  // namespace moque
