#include "app/archive_recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "download/save_folder.h"
#include "state/app_state.h"
#include "text/text_ops.h"

namespace moque {

using download::PictureOutcome;

int64_t ArchiveNow() { return static_cast<int64_t>(std::time(nullptr)); }

ArchiveRecorder::ArchiveRecorder(archive::Archive* archive, std::function<void(const std::string&)> report)
    : archive_(archive), report_(std::move(report)) {}

bool ArchiveRecorder::Recording() const {
  std::lock_guard lock(mutex_);
  return archive_ != nullptr && archive_->Writable() && !failed_;
}

void ArchiveRecorder::DropPendingLocked() {
  pending_.clear();
  done_ = queued_;
  written_.notify_all();
}

void ArchiveRecorder::StopRecording() {
  std::lock_guard lock(mutex_);
  failed_ = true;
  DropPendingLocked();
}

void ArchiveRecorder::Fail() {
  const std::string problem = archive_->Problem();
  {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    failed_ = true;
    DropPendingLocked();
  }
  if (report_) report_(problem + "; this run goes on without recording");
}

void ArchiveRecorder::BeginRun(const std::string& kind, const std::string& owner) {
  std::lock_guard lock(mutex_);
  kind_ = kind;
  owner_ = owner;
}

void ArchiveRecorder::BeginAlbum(const archive::AlbumRecord& album) {
  if (!Recording()) return;
  archive::AlbumRecord recorded = album;
  recorded.id = archive_->RecordAlbum(album);
  if (recorded.id == 0) {
    Fail();
    return;
  }
  std::lock_guard lock(mutex_);
  kind_ = album.kind;
  owner_ = album.owner;
  albums_[SanitizeFileName(album.name)] = recorded;  // as the picture rows name it
}

namespace {

// The sequence number of a file name made of the prefix and five or more digits; 0 when
// it is not one.
int SequenceNumberOf(const std::string& path, const std::string& prefix) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string head = GbkToUtf8(prefix);
  if (name.compare(0, head.size(), head) != 0) return 0;
  size_t end = head.size();
  while (end < name.size() && end - head.size() < 9 && name[end] >= '0' && name[end] <= '9') ++end;
  return end - head.size() >= 5 ? std::stoi(name.substr(head.size(), end - head.size())) : 0;
}

}  // namespace

void ArchiveRecorder::MarkArchived(std::vector<download::PictureJob>& jobs, const std::string& kind,
                                   bool refetchMissing, const std::string& prefix) const {
  if (archive_ == nullptr) return;
  std::vector<std::string> addresses;
  addresses.reserve(jobs.size());
  for (const download::PictureJob& job : jobs) addresses.push_back(job.address);
  const std::vector<std::optional<std::string>> paths = archive_->FindAll(kind, addresses);
  for (size_t i = 0; i < jobs.size(); ++i) {
    download::PictureJob& job = jobs[i];
    const std::optional<std::string>& path = paths[i];
    if (!path) continue;
    struct stat st {};
    if (refetchMissing && ::stat(path->c_str(), &st) != 0) {
      // Fetched again under the number it had, not after the newest.
      job.number = SequenceNumberOf(*path, prefix);
      continue;
    }
    job.archived = true;
  }
}

void ArchiveRecorder::OnPictureEnded(const PictureOutcome& outcome) {
  const bool kept = outcome.status == PictureOutcome::Status::Saved ||
                    (outcome.status == PictureOutcome::Status::Skipped && !outcome.path.empty());
  if (!kept || archive_ == nullptr) return;
  archive::PictureRecord record;
  record.address = outcome.address;
  record.path = outcome.path;
  record.time = ArchiveNow();
  record.sha256 = outcome.sha256;
  record.size = outcome.size;
  if (outcome.status == PictureOutcome::Status::Skipped) {
    // The file that was there is the picture now; its size is known without reading it.
    struct stat st {};
    if (::stat(outcome.path.c_str(), &st) == 0) record.size = st.st_size;
  }
  std::unique_lock lock(mutex_);
  if (failed_ || !archive_->Writable()) return;
  record.kind = kind_;
  record.owner = owner_;
  record.albumName = outcome.album;
  if (auto it = albums_.find(outcome.album); it != albums_.end()) {
    record.albumId = it->second.id;
    record.albumAddress = it->second.address;
  }
  pending_.push_back(std::move(record));
  const uint64_t mine = ++queued_;
  // The picture is told on only once it is recorded. Whoever finds no one writing writes
  // every picture that ended meanwhile, one transaction a batch; the others sleep until a
  // batch holds theirs. All of them go on at once when it is written: handing a lock from
  // one waiter to the next would cost each picture a wake-up of its own.
  while (done_ < mine) {
    if (writing_) {
      written_.wait(lock);
      continue;
    }
    writing_ = true;
    std::vector<archive::PictureRecord> batch;
    batch.swap(pending_);
    const uint64_t last = queued_;
    lock.unlock();
    const bool written = archive_->RecordPictures(batch);
    lock.lock();
    writing_ = false;
    done_ = std::max(done_, last);
    written_.notify_all();
    if (!written) {
      lock.unlock();
      Fail();
      return;
    }
  }
}

std::function<bool()> KnownInARow(AppState& state, archive::Archive& archive, const std::string& kind, int limit) {
  struct Run {
    int checked = 0;  // rows of the list looked at
    int known = 0;    // known in a row at the end of them
  };
  auto run = std::make_shared<Run>();
  run->checked = state.Photos.RowCount();
  return [&state, &archive, kind, limit, run] {
    const std::vector<PhotoRow> rows = state.Photos.Rows();
    std::vector<std::string> addresses;
    for (size_t i = static_cast<size_t>(run->checked); i < rows.size(); ++i) addresses.push_back(rows[i].address);
    for (const std::optional<std::string>& path : archive.FindAll(kind, addresses)) run->known = path ? run->known + 1 : 0;
    run->checked = static_cast<int>(rows.size());
    return run->known >= limit;
  };
}

archive::AlbumRecord AlbumRecordOf(AppState& state, int albumRow, const download::RunOptions& options,
                                   const std::string& prefix, const std::string& suffix) {
  archive::AlbumRecord album;
  album.kind = state.CurrentSourceKey.Get();
  album.owner = state.CurrentUser.Get();
  album.address = state.Albums.Address(albumRow);
  album.name = state.Albums.Cell(albumRow, AlbumColumn::Name);
  // A later sync may run from any working folder.
  album.saveFolder = download::AbsoluteSaveFolder(GbkToUtf8(options.saveFolder));
  album.userFolder = options.userFolder;
  album.nameMode = static_cast<int>(options.nameMode);
  album.duplicatePolicy = static_cast<int>(options.duplicatePolicy);
  album.prefix = prefix;
  album.suffix = suffix;
  album.firstTime = album.lastTime = ArchiveNow();
  return album;
}

}  // namespace moque
