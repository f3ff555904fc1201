// The window's hand-off to aria2 (按钮_迅雷): every picture row handed to the daemons of the
// settings, then followed on a thread of its own, each row showing its state as aria2
// reports it, finished pictures logged with the tally at the end.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/archive_recorder.h"
#include "archive/archive.h"
#include "export/aria2_farm.h"
#include "state/app_state.h"

namespace moque {

// A picture aria2 saved, as the archive records an engine's saved picture.
download::PictureOutcome ArrivedPicture(const FarmPicture& picture, const FarmOutcome& outcome);

class Aria2Follow : public FarmListener {
 public:
  explicit Aria2Follow(AppState& state);
  ~Aria2Follow() override;  // stops following (the pictures go on with their daemons)
  Aria2Follow(const Aria2Follow&) = delete;
  Aria2Follow& operator=(const Aria2Follow&) = delete;

  // Window thread. Asks the daemons, then hands the rows off and follows them on the follow
  // thread; a follow still going is stopped first. False when nothing was handed: no rows, or
  // no daemon took them ("调用失败..." and the reason in the log, as a failed hand-off says).
  bool Start();
  void Stop();
  // Window thread: no follow thread is running.
  bool Idle() const { return !going_.load(); }

  // The download archive (file-system path) pictures that arrive are recorded in; "" for none.
  std::string ArchivePath;

  void OnPictureEnded(const FarmOutcome& outcome) override;
  void OnPictureGoing(int picture, bool active, long long done, long long total) override;
  void OnEndpointNote(const std::string& endpoint, const std::string& text) override;

 private:
  void Join();

  AppState& state_;
  std::unique_ptr<Aria2Farm> farm_;
  std::unique_ptr<archive::Archive> archive_;
  std::unique_ptr<ArchiveRecorder> recorder_;
  std::vector<FarmPicture> pictures_;
  std::thread thread_;
  std::atomic<bool> going_{false};
  int saved_ = 0, failed_ = 0;  // follow thread
};

}  // namespace moque
