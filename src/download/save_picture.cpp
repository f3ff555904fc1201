// Saving one picture: name, claim, up to three attempts, verification, row status.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/app_state.h"
#include "download/download_engine.h"
#include "download/engine_internal.h"
#include "download/picture_names.h"
#include "download/unnamed_file.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {
namespace {

constexpr int kAttempts = 3;

struct Claim {
  std::string path;  // GBK
  bool skipped = false;
};

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Chooses the target path by the duplicate policy and claims it, as one step.
Claim ChooseAndClaim(AppState& state, const std::string& directory, const std::string& prefix,
                     const std::string& base, const std::string& suffix, const std::string& extension) {
  const int policy = state.DuplicatePolicy.load();
  std::unique_lock lock(state.DownloadLock);
  std::string tails;
  std::string candidate = directory + download::PictureFileName(prefix, base, tails, suffix, extension);
  if (PathTaken(state, candidate)) {
    if (policy == 2) return {candidate, true};
    if (policy == 0) {
      for (int n = 1; PathTaken(state, candidate); ++n) {
        tails += download::RenameTail(n);
        candidate = directory + download::PictureFileName(prefix, base, tails, suffix, extension);
      }
    }
  }
  // Overwriting a path another worker is writing waits for that worker to finish.
  state.DownloadChanged.wait(lock, [&] { return !Contains(state.PathsInTransfer, candidate); });
  state.ReservedPaths.push_back(candidate);
  state.PathsInTransfer.push_back(candidate);
  return {candidate, false};
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

// One transfer into the file at path (file-system form). The bytes go to an unnamed file
// that takes the name only when the picture is verified; where the file system cannot
// make one, they go straight to the path.
bool Attempt(AppState& state, const std::string& address, const std::string& folder, const std::string& path,
             int row) {
  download::UnnamedFile file(folder);
  const std::string target = file.Usable() ? file.OpenPath() : path;

  int lastPercent = -1;
  const TransferProgress progress = [&](int32_t announced, int32_t received, int32_t, int32_t) {
    const int percent = download::ProgressPercent(announced, received);
    if (percent < 0 || percent == lastPercent) return;
    lastPercent = percent;
    download::SendRowStatus(state, row, address, percent);
  };
  TransferOutcome outcome;
  const int32_t received = DownloadFile(address, target, row, progress, std::nullopt, &outcome);
  const int64_t size = file.Usable() ? file.Size() : FileSize(path);

  // The announced length must match the file; without one, a body that ended cleanly is
  // whole. An error page is never a picture.
  const bool lengthOk = received > 0 ? size == received : received == 0;
  bool saved = lengthOk && size > 0 && outcome.completed && outcome.httpStatus >= 200 && outcome.httpStatus < 300;
  if (saved && file.Usable()) saved = file.Publish(path);
  if (!saved) ::unlink(path.c_str());
  return saved;
}

void TellObserver(AppState& state, int row, const std::string& album, const std::string& title,
                  const std::string& address, const std::string& path, PictureOutcome::Status status) {
  if (!state.PictureObserver) return;
  PictureOutcome outcome;
  outcome.row = row;
  outcome.album = album;
  outcome.title = title;
  outcome.address = address;
  outcome.path = GbkToUtf8(path);
  outcome.status = status;
  state.PictureObserver(outcome);
}

}  // namespace

bool PathTaken(AppState& state, const std::string& path) {
  struct stat st {};
  if (::stat(GbkToUtf8(path).c_str(), &st) == 0) return true;
  if (state.ReservedPaths.ContainsWithin(path)) return true;
  // A picture in transfer has no name on disk yet, maybe from a run before this one.
  return Contains(state.PathsInTransfer, path);
}

namespace download {

void SavePictureTask(AppState& state, int row, int token) {
  const std::string address = state.Photos.Address(row);
  SendRowStatus(state, row, address, kRowWaiting);
  const std::string title = state.Photos.Cell(row, 1);
  const std::string album = state.Photos.Cell(row, 2);

  const std::string base = PictureBaseName(state.NameMode.load(), row, address, title);
  const std::string extension = PictureExtension(address);
  const std::string directory = PictureDirectory(state.SaveFolder.Get(), state.CurrentUser.Get(), album);
  const std::string folder = GbkToUtf8(directory);
  std::error_code error;
  std::filesystem::create_directories(folder, error);  // a failure shows in the transfer

  const std::string prefix = state.Port.GetText(Control::编辑框_前缀);
  const std::string suffix = state.Port.GetText(Control::编辑框_后缀);
  const Claim claim = ChooseAndClaim(state, directory, prefix, base, suffix, extension);

  if (claim.skipped) {
    SendRowText(state, row, address, kRowSkippedText);
    TellObserver(state, row, album, title, address, claim.path, PictureOutcome::Status::Skipped);
  } else {
    const std::string path = GbkToUtf8(claim.path);
    bool saved = false;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      saved = Attempt(state, address, folder, path, row);
      SendRowStatus(state, row, address, saved ? kRowSaved : kRowFailed);
      if (saved || state.StopRequested.load() != 0) break;
    }
    TellObserver(state, row, album, title, address, claim.path,
                 saved ? PictureOutcome::Status::Saved : PictureOutcome::Status::Failed);
  }

  // Give the slot back (and the path, for a worker waiting to overwrite it).
  {
    std::lock_guard lock(state.DownloadLock);
    if (!claim.skipped) {
      auto it = std::find(state.PathsInTransfer.begin(), state.PathsInTransfer.end(), claim.path);
      if (it != state.PathsInTransfer.end()) state.PathsInTransfer.erase(it);
    }
    if (token != 0) {
      auto it = std::find(state.RunningTasks.begin(), state.RunningTasks.end(), token);
      if (it != state.RunningTasks.end()) state.RunningTasks.erase(it);
    }
  }
  state.DownloadChanged.notify_all();
}

}  // namespace download

void SavePicture(AppState& state, int row) { download::SavePictureTask(state, row, 0); }

}  // namespace moque
