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
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "archive/pending_journal.h"
#include "download/download_engine.h"

namespace moque {

struct AppState;

class ArchiveRecorder : public download::EngineListener {
 public:
  // report is told each problem of the archive (UTF-8), once: after a failed write nothing
  // more is recorded in this run. archive may be null (nothing is recorded or known). A
  // writable archive first takes in what programs killed before their commit left on disk.
  ArchiveRecorder(archive::Archive* archive, std::function<void(const std::string&)> report);
  // Commits what is queued (and tells it on) first.
  ~ArchiveRecorder() override;
  ArchiveRecorder(const ArchiveRecorder&) = delete;
  ArchiveRecorder& operator=(const ArchiveRecorder&) = delete;

  archive::Archive* Archive() const { return archive_; }
  // Recording is on (an archive that can be written, and no write has failed).
  bool Recording() const;
  // Nothing more is recorded; the archive still answers MarkArchived.
  void StopRecording();

  // The listener the engine's events go on to, through the recorder: a picture's end only
  // once its record is committed (on the recorder's writer thread, in the order the ends
  // came), the run's end after every picture's before it; the rest at once. Set before the
  // run; nullptr for none.
  void PassOn(download::EngineListener* next) { next_ = next; }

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

  // Saved pictures, and pictures skipped because their file was there, are queued for the
  // writer, which commits them in groups (every few milliseconds, or a few hundred
  // pictures) while the workers go on. Until its group is committed a picture is noted in
  // the run's pending journal, so a program killed meanwhile loses no record.
  void OnPictureEnded(const download::PictureOutcome& outcome) override;
  // Returns once every picture that ended before is committed (or given up) and told on.
  void Flush();

  void OnRowState(const download::PictureJob& job, RowState state) override;
  void OnProgress(int percent) override;
  void OnRunEnded(bool stopped) override;
  bool WantsDigests() const override;
  std::string HeldCopy(const std::string& folder, const std::string& sha256, int64_t size) override;

 private:
  struct Queued {
    download::PictureOutcome outcome;
    bool record = false;          // outcome kept: its record goes into the archive
    archive::PictureRecord data;  // when record
  };
  void Fail();
  void WriterLoop();

  archive::Archive* archive_;
  std::function<void(const std::string&)> report_;
  download::EngineListener* next_ = nullptr;
  mutable std::mutex mutex_;  // guards everything below
  std::map<std::string, archive::AlbumRecord> albums_;  // by album name as a job holds it (GBK)
  std::string kind_, owner_;
  bool failed_ = false;
  std::shared_ptr<archive::PendingJournal> journal_;
  bool journalTried_ = false;
  // Ends are numbered as they are queued; done_ is the last one committed and told on.
  std::vector<Queued> queue_;
  // The contents and paths of the group being committed, until it is.
  std::vector<std::pair<std::string, std::string>> committing_;
  // For each album folder (file-system form, ending in "/"), the contents its recorded and
  // queued pictures hold, by their first 64 bits: a picture whose content is not among them
  // is new there without a look into the archive.
  std::map<std::string, std::unordered_set<uint64_t>> contents_;
  std::unordered_set<uint64_t>& ContentsLocked(const std::string& folder);  // loaded once
  uint64_t queued_ = 0;
  uint64_t done_ = 0;
  uint64_t flushTo_ = 0;  // a caller waits for the ends up to this one
  bool quit_ = false;
  std::thread writer_;
  std::condition_variable wake_;     // the writer: something to commit
  std::condition_variable written_;  // the waiters of Flush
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
