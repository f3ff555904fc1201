// The download archive at work in a run: which jobs it already holds, and the engine's
// outcomes recorded as they come.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "download/download_engine.h"

namespace moque {

struct AppState;

class ArchiveRecorder : public download::EngineListener {
 public:
  // report is told each problem of the archive (UTF-8), once: after a failed write nothing
  // more is recorded in this run. archive may be null (nothing is recorded or known).
  ArchiveRecorder(archive::Archive* archive, std::function<void(const std::string&)> report);

  archive::Archive* Archive() const { return archive_; }
  // Recording is on (an archive that can be written, and no write has failed).
  bool Recording() const;
  // Nothing more is recorded; the archive still answers MarkArchived.
  void StopRecording();

  // The kind and owner of the pictures that follow (a picture list not read album by album).
  void BeginRun(const std::string& kind, const std::string& owner);
  // The album whose pictures run next; recorded at once. Pictures of albums not begun are
  // recorded without an album.
  void BeginAlbum(const archive::AlbumRecord& album);

  // Marks the jobs whose address the archive holds for the kind as archived. With
  // refetchMissing, a picture whose recorded file is gone is fetched again, under the
  // sequence number its file had (with that prefix).
  void MarkArchived(std::vector<download::PictureJob>& jobs, const std::string& kind, bool refetchMissing = false,
                    const std::string& prefix = "") const;

  // Saved pictures, and pictures skipped because their file was there, are recorded; those
  // that end meanwhile go in with them in the same transaction.
  void OnPictureEnded(const download::PictureOutcome& outcome) override;
  bool WantsDigests() const override { return Recording(); }

 private:
  void Fail();
  void DropPendingLocked();  // under mutex_: nothing queued is written, and no one waits for it

  archive::Archive* archive_;
  std::function<void(const std::string&)> report_;
  mutable std::mutex mutex_;  // guards everything below
  std::map<std::string, archive::AlbumRecord> albums_;  // by album name as a job holds it (GBK)
  std::string kind_, owner_;
  std::vector<archive::PictureRecord> pending_;
  bool failed_ = false;
  // One batch is written at a time, by whichever waiting thread finds no one writing.
  // Records are numbered as they are queued; done_ is the last one written (or given up).
  bool writing_ = false;
  uint64_t queued_ = 0;
  uint64_t done_ = 0;
  std::condition_variable written_;
};

// The album row's record for a run with these choices (the state's kind and user).
archive::AlbumRecord AlbumRecordOf(AppState& state, int albumRow, const download::RunOptions& options,
                                   const std::string& prefix, const std::string& suffix);

// For AppState::EnoughRead during a reading: true once the picture list has limit pictures in
// a row, from where the reading began, that the archive holds for the kind.
std::function<bool()> KnownInARow(AppState& state, archive::Archive& archive, const std::string& kind, int limit);

// Seconds since the epoch.
int64_t ArchiveNow();

}  // namespace moque
