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

namespace {

// A group is committed this long after its first picture ended, or once it holds this many.
constexpr auto kGroupWait = std::chrono::milliseconds(5);
constexpr size_t kGroupSize = 512;

}  // namespace

namespace {

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string AsFolder(const std::string& folder) { return folder.empty() || folder.back() == '/' ? folder : folder + "/"; }

uint64_t ContentKey(const std::string& sha256) {
  uint64_t key = 0;
  for (size_t i = 0; i < sha256.size() && i < 16; ++i) {
    const char c = sha256[i];
    key = key << 4 | static_cast<uint64_t>(c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0');
  }
  return key;
}

}  // namespace

ArchiveRecorder::ArchiveRecorder(archive::Archive* archive, std::function<void(const std::string&)> report)
    : archive_(archive), report_(std::move(report)) {
  // Pictures a killed run saved after its last commit are on disk: recorded now, a later
  // `--new-only` does not fetch them again under new names.
  if (archive_ != nullptr && archive_->Writable()) archive::RecoverPendingPictures(*archive_);
}

ArchiveRecorder::~ArchiveRecorder() {
  Flush();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

bool ArchiveRecorder::Recording() const {
  std::lock_guard lock(mutex_);
  return archive_ != nullptr && archive_->Writable() && !failed_;
}

void ArchiveRecorder::StopRecording() {
  std::lock_guard lock(mutex_);
  failed_ = true;
  journal_.reset();
}

void ArchiveRecorder::Fail() {
  const std::string problem = archive_->Problem();
  {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    failed_ = true;
    journal_.reset();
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
  // A picture found in a file of its folder (another address of it) is recorded beside it.
  const bool kept = outcome.status == PictureOutcome::Status::Saved ||
                    (outcome.status == PictureOutcome::Status::Skipped && !outcome.path.empty()) ||
                    (outcome.status == PictureOutcome::Status::Archived && !outcome.path.empty());
  Queued queued;
  queued.record = kept && archive_ != nullptr && archive_->Writable();
  if (queued.record) {
    archive::PictureRecord& record = queued.data;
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
  }
  std::shared_ptr<archive::PendingJournal> journal;
  std::unique_lock lock(mutex_);
  if (failed_) queued.record = false;
  if (!queued.record) {
    // Nothing to commit: told on at once, unless ends before it still wait for theirs.
    if (next_ == nullptr) return;
    if (!writer_.joinable()) {
      lock.unlock();
      next_->OnPictureEnded(outcome);
      return;
    }
  } else {
    archive::PictureRecord& record = queued.data;
    record.kind = kind_;
    record.owner = owner_;
    record.albumName = outcome.album;
    if (auto it = albums_.find(outcome.album); it != albums_.end()) {
      record.albumId = it->second.id;
      record.albumAddress = it->second.address;
    }
    if (!journalTried_) {
      journalTried_ = true;
      journal_ = archive::PendingJournal::Create(archive_->Path());
    }
    journal = journal_;
    if (!record.sha256.empty()) ContentsLocked(FolderOf(record.path)).insert(ContentKey(record.sha256));
  }
  // Its journal line is written once it is queued, outside the lock: the journal is emptied
  // only while nothing waits in the queue, so a line never goes before its commit.
  std::string line = journal ? archive::PendingJournal::Line(queued.data) : std::string();
  if (next_ != nullptr) queued.outcome = outcome;
  queue_.push_back(std::move(queued));
  ++queued_;
  if (!writer_.joinable()) writer_ = std::thread([this] { WriterLoop(); });
  if (queue_.size() == 1 || queue_.size() >= kGroupSize) wake_.notify_one();
  lock.unlock();
  if (journal) journal->Append(line);
}

void ArchiveRecorder::WriterLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    if (queue_.empty()) return;
    // The workers go on meanwhile; the pictures that end while this one waits join its group.
    const auto until = std::chrono::steady_clock::now() + kGroupWait;
    wake_.wait_until(lock, until, [this] { return quit_ || queue_.size() >= kGroupSize || flushTo_ > done_; });
    std::vector<Queued> group;
    group.swap(queue_);
    const uint64_t last = queued_;
    const bool recording = !failed_;
    for (const Queued& q : group)
      if (q.record && !q.data.sha256.empty()) committing_.emplace_back(q.data.sha256, q.data.path);
    lock.unlock();
    bool written = true;
    if (recording) {
      std::vector<archive::PictureRecord> records;
      records.reserve(group.size());
      for (Queued& q : group)
        if (q.record) records.push_back(std::move(q.data));
      written = archive_->RecordPictures(records);
    }
    if (!written) Fail();
    // Told only now: once a picture is shown as saved, it is in the archive.
    if (next_ != nullptr)
      for (const Queued& q : group) next_->OnPictureEnded(q.outcome);
    lock.lock();
    committing_.clear();
    done_ = last;
    // Everything noted is committed once nothing waits: the journal starts again empty.
    // (Lines of pictures committed meanwhile may stay in it; the next run records them again
    // as they are.)
    if (journal_ && queue_.empty()) journal_->Keep("");
    written_.notify_all();
  }
}

void ArchiveRecorder::Flush() {
  std::unique_lock lock(mutex_);
  const uint64_t target = queued_;
  if (done_ >= target) return;
  flushTo_ = std::max(flushTo_, target);
  wake_.notify_one();
  written_.wait(lock, [this, target] { return done_ >= target; });
}

void ArchiveRecorder::OnRowState(const download::PictureJob& job, RowState state) {
  if (next_ != nullptr) next_->OnRowState(job, state);
}

void ArchiveRecorder::OnProgress(int percent) {
  if (next_ != nullptr) next_->OnProgress(percent);
}

void ArchiveRecorder::OnRunEnded(bool stopped) {
  Flush();
  if (next_ != nullptr) next_->OnRunEnded(stopped);
}

std::unordered_set<uint64_t>& ArchiveRecorder::ContentsLocked(const std::string& folder) {
  auto [it, added] = contents_.try_emplace(folder);
  if (added)
    for (const std::string& content : archive_->ContentsIn(folder)) it->second.insert(ContentKey(content));
  return it->second;
}

std::string ArchiveRecorder::HeldCopy(const std::string& folder, const std::string& sha256, int64_t size) {
  if (archive_ != nullptr && !sha256.empty()) {
    const std::string own = AsFolder(folder);
    std::optional<std::string> path;
    {
      std::lock_guard lock(mutex_);
      if (ContentsLocked(own).count(ContentKey(sha256)) != 0) {
        // A picture of this run may wait for its commit still.
        for (const Queued& q : queue_)
          if (q.record && q.data.sha256 == sha256 && FolderOf(q.data.path) == own) path = q.data.path;
        for (const auto& [content, file] : committing_)
          if (content == sha256 && FolderOf(file) == own) path = file;
        if (!path) path.emplace();  // asked of the archive below
      }
    }
    if (path && path->empty()) path = archive_->FindContent(sha256, own);
    // The recorded file still holds that picture, as far as its size tells.
    struct stat st {};
    if (path && !path->empty() && ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size)
      return *path;
  }
  return next_ != nullptr ? next_->HeldCopy(folder, sha256, size) : "";
}

bool ArchiveRecorder::WantsDigests() const { return Recording() || (next_ != nullptr && next_->WantsDigests()); }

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
