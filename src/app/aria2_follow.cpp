#include "app/aria2_follow.h"

#include "app/downloads.h"
#include "app/run_choices.h"
#include "export/aria2_endpoints.h"
#include "state/profile_file.h"
#include "text/text_ops.h"

namespace moque {

download::PictureOutcome ArrivedPicture(const FarmPicture& picture, const FarmOutcome& outcome) {
  download::PictureOutcome record;  // aria2 gives no digest of its bytes
  record.row = picture.row;
  record.album = picture.album;
  record.title = picture.title;
  record.address = picture.address;
  record.path = outcome.path;
  record.status = download::PictureOutcome::Status::Saved;
  record.size = outcome.bytes;
  return record;
}

Aria2Follow::Aria2Follow(AppState& state) : state_(state) {}

Aria2Follow::~Aria2Follow() { Join(); }

void Aria2Follow::Stop() {
  if (farm_) farm_->Stop();
}

void Aria2Follow::Join() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

bool Aria2Follow::Start() {
  Join();
  const std::vector<PhotoRow> rows = state_.Photos.Rows();
  if (rows.empty()) return false;
  // The daemons of the run's choices, as merged at start-up (the settings' aria2 keys).
  const RunChoices choices = ChoicesOfWindow(state_);
  std::vector<Aria2Endpoint> endpoints;
  std::string error;
  if (!Aria2Endpoints(state_, choices.aria2Endpoints, &endpoints, &error)) {
    LogLine(state_, error);
    state_.Port.MessageBox("调用失败...", "");
    return false;
  }
  farm_ = std::make_unique<Aria2Farm>(endpoints);
  // Asked here, as the one-daemon hand-off always did: a refusal is told on the window thread.
  if (farm_->Connect(*this) == 0) {
    state_.Port.MessageBox("调用失败...", "");
    return false;
  }
  saved_ = failed_ = 0;
  // Pictures that arrive are recorded as downloaded ones are, unless the settings say not to;
  // 只下载新图片 leaves out those the archive holds.
  recorder_.reset();
  archive_.reset();
  const bool recording = state_.Choices.Get().archive == ArchiveMode::Record;
  const bool newOnly = state_.Form.NewOnly();
  if (!ArchivePath.empty() && state_.Choices.Get().archive != ArchiveMode::None && (recording || newOnly)) {
    std::string problem;
    archive_ = archive::Archive::Open(ArchivePath, &problem);
    if (!problem.empty()) LogLine(state_, Utf8ToGbk(problem));
  }
  AppState& state = state_;
  recorder_ = std::make_unique<ArchiveRecorder>(archive_.get(),
                                                [&state](const std::string& text) { LogLine(state, Utf8ToGbk(text)); });
  if (!recording) recorder_->StopRecording();
  recorder_->BeginRun(state_.CurrentSourceKey.Get(), state_.CurrentUser.Get());
  // Each picture into the folder and under the name a download would give it.
  std::vector<download::PictureJob> jobs = JobsOfList(state_);
  if (newOnly) recorder_->MarkArchived(jobs, state_.CurrentSourceKey.Get());
  for (const download::PictureJob& job : jobs)
    if (job.archived) state_.Photos.SetStateIf(job.row, job.address, RowState::Skipped());
  pictures_ = HandOffPictures(jobs, RunOptionsOfForm(state_), choices.prefix, choices.suffix);
  const bool sendCookies = choices.sendCookies;
  going_ = true;
  thread_ = std::thread([this, sendCookies] {
    // Where each picture leads is asked here, off the window thread.
    if (sendCookies) AttachCookies(pictures_);
    const FarmHandOff handed = farm_->Hand(pictures_, *this);
    LogLine(state_, "已交给 aria2：" + std::to_string(handed.accepted) + " 张");
    farm_->Follow(*this);
    if (!farm_->Stopped())
      LogLine(state_, "aria2 下载完毕：成功 " + std::to_string(saved_) + " 张，失败 " + std::to_string(failed_) + " 张");
    going_ = false;
  });
  return true;
}

void Aria2Follow::OnPictureEnded(const FarmOutcome& outcome) {
  const FarmPicture& picture = pictures_[static_cast<size_t>(outcome.picture)];
  const bool saved = outcome.status == FarmOutcome::Status::Saved;
  ++(saved ? saved_ : failed_);
  state_.Photos.SetStateIf(picture.row, picture.address, saved ? RowState::Saved() : RowState::Failed());
  if (saved && recorder_) {
    recorder_->OnPictureEnded(ArrivedPicture(picture, outcome));
  }
  if (!saved) LogLine(state_, "aria2 下载失败：" + picture.title + "（" + outcome.error + "）");
}

void Aria2Follow::OnPictureGoing(int index, bool active, long long done, long long total) {
  const FarmPicture& picture = pictures_[static_cast<size_t>(index)];
  const RowState state = !active ? RowState::Waiting()
                                 : RowState::Percent(total > 0 ? static_cast<int>(done * 100 / total) : 0);
  state_.Photos.SetStateIf(picture.row, picture.address, state);
}

void Aria2Follow::OnEndpointNote(const std::string& endpoint, const std::string& text) {
  LogLine(state_, "aria2 " + endpoint + " " + text);
}

}  // namespace moque
