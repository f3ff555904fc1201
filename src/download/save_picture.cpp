// Saving one picture: name, claim, up to three attempts, verification, row status.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

#include "state/app_state.h"
#include "download/download_engine.h"
#include "download/engine_internal.h"
#include "download/picture_names.h"
#include "download/unnamed_file.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {
namespace {

constexpr int kAttempts = 3;

// The parts of a picture's path; the name is chosen from them by the duplicate policy.
struct Naming {
  std::string directory, prefix, base, suffix, extension;  // GBK
};

struct Claim {
  std::string path;  // GBK
  bool skipped = false;
};

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Removes the first copy of item, if any.
template <typename T>
void Erase(std::vector<T>& list, const T& item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

bool OnDisk(const std::string& path) {
  struct stat st {};
  return ::stat(GbkToUtf8(path).c_str(), &st) == 0;
}

// Claimed by this program: reserved by a run, or in transfer (with no name on disk yet, maybe
// from a run before this one). DownloadLock held.
bool ClaimedInProcess(AppState& state, const std::string& path) {
  return state.ReservedPaths.ContainsWithin(path) || Contains(state.PathsInTransfer, path);
}

// Chooses the target path by the duplicate policy and claims it. The disk is asked before
// the lock is taken, so no worker waits for another's file-system call; the claim itself,
// against the other workers' claims, is one step under the lock.
Claim ChooseAndClaim(AppState& state, const Naming& n) {
  const DuplicatePolicy policy = state.DuplicatePolicy.load();
  std::string tails;
  for (int i = 1;; ++i) {
    const std::string candidate =
        n.directory + download::PictureFileName(n.prefix, n.base, tails, n.suffix, n.extension);
    const bool onDisk = OnDisk(candidate);
    std::unique_lock lock(state.DownloadLock);
    if (onDisk || ClaimedInProcess(state, candidate)) {
      if (policy == DuplicatePolicy::Skip) return {candidate, true};
      if (policy == DuplicatePolicy::Rename) {
        tails += download::RenameTail(i);
        continue;
      }
    }
    // Overwriting a path another worker is writing waits for that worker to finish.
    state.DownloadChanged.wait(lock, [&] { return !Contains(state.PathsInTransfer, candidate); });
    state.ReservedPaths.push_back(candidate);
    state.PathsInTransfer.push_back(candidate);
    return {candidate, false};
  }
}

// Another process saved a file under the claimed name while the picture was in transfer:
// the claim is given back and made again, which now sees that file.
Claim ClaimAgain(AppState& state, const Naming& n, const Claim& taken) {
  {
    std::lock_guard lock(state.DownloadLock);
    Erase(state.PathsInTransfer, taken.path);
  }
  state.DownloadChanged.notify_all();
  return ChooseAndClaim(state, n);
}

// The album folder and the user's folder of a picture's directory (GBK, ending in "/"),
// deepest first.
std::vector<std::string> PictureFolders(const std::string& directory) {
  std::vector<std::string> folders{directory};
  const size_t slash = directory.size() >= 2 ? directory.find_last_of('/', directory.size() - 2) : std::string::npos;
  if (slash != std::string::npos) folders.push_back(directory.substr(0, slash + 1));
  return folders;
}

// The picture folders this program made. DownloadLock guards it.
std::set<std::string>& FoldersMadeHere() {
  static std::set<std::string>* folders = new std::set<std::string>;  // workers may outlive exit
  return *folders;
}

// Failed pictures leave no empty folder the program made: each goes unless it holds a file
// or a worker is saving into it. DownloadLock held.
void RemoveEmptyFolders(AppState& state, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const bool inUse = std::any_of(state.PathsInTransfer.begin(), state.PathsInTransfer.end(),
                                   [&](const std::string& path) { return path.rfind(folder, 0) == 0; });
    if (inUse || !FoldersMadeHere().count(folder) || ::rmdir(GbkToUtf8(folder).c_str()) != 0) return;
    FoldersMadeHere().erase(folder);
  }
}

struct AttemptResult {
  bool saved = false;
  FailureReason reason;
};

// One transfer for the claimed path. The bytes go to a file of their own that takes the name
// only when the picture is verified and only while nobody else holds that name (save for
// the overwrite policy); until then a file under that name stays as it was.
AttemptResult Attempt(AppState& state, const PhotoRow& picture, const std::string& folder, const Naming& naming,
                      Claim& claim, int row) {
  const std::string& address = picture.address;
  std::optional<download::UnnamedFile> made(std::in_place, folder);
  if (!made->Usable() && made->Error() == ENOENT) {
    // Another worker removed the folder it had made, finding it empty: it is made again.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    made.emplace(folder);
  }
  download::UnnamedFile& file = *made;
  if (!file.Usable()) return {false, FailureReason::FromErrno(file.Error())};
  const bool overwrite = state.DuplicatePolicy.load() == DuplicatePolicy::Overwrite;

  int lastPercent = -1;
  const TransferProgress progress = [&](int32_t announced, int32_t received, int32_t, int32_t) {
    const int percent = download::ProgressPercent(announced, received);
    if (percent < 0 || percent == lastPercent) return;
    lastPercent = percent;
    download::SendRowState(state, row, address, RowState::Percent(percent));
  };
  TransferOutcome outcome;
  const std::optional<std::string> referer =
      picture.referer.empty() ? std::nullopt : std::optional(picture.referer);
  const int32_t received = DownloadToFile(address, file.Fd(), row, progress, referer, &outcome);
  // Nobody else writes to the file: its size is what the transfer wrote.
  const int64_t size = outcome.bytesWritten;

  // The announced length must match the file; without one, a body that ended cleanly is
  // whole. An error page is never a picture.
  const bool lengthOk = received > 0 ? size == received : received == 0;
  AttemptResult result;
  result.reason = outcome.reason;
  result.saved = lengthOk && size > 0 && outcome.completed && outcome.httpStatus >= 200 && outcome.httpStatus < 300;
  if (!result.saved && !result.reason.Failed()) result.reason = {FailureReason::Kind::Incomplete, 0, 0};
  if (!result.saved) return result;
  while (!claim.skipped) {
    int error = 0;
    switch (file.Publish(GbkToUtf8(claim.path), overwrite, &error)) {
      case download::UnnamedFile::Result::Published: return result;
      case download::UnnamedFile::Result::Failed:
        return {false, FailureReason::FromErrno(error)};
      case download::UnnamedFile::Result::Taken: claim = ClaimAgain(state, naming, claim); break;
    }
  }
  return {false, {}};
}

void TellObserver(AppState& state, PictureOutcome outcome, const Claim& claim, PictureOutcome::Status status,
                  const FailureReason& reason = {}) {
  if (!state.PictureObserver) return;
  outcome.path = GbkToUtf8(claim.path);
  outcome.status = status;
  outcome.reason = reason;
  state.PictureObserver(outcome);
}

}  // namespace

namespace download {

void SavePictureTask(AppState& state, int row, int token) {
  const PhotoRow picture = state.Photos.Row(row).value_or(PhotoRow{});
  const std::string& address = picture.address;
  SendRowState(state, row, address, RowState::Waiting());
  PictureOutcome told;  // the row as it was when the worker started
  told.row = row;
  told.title = picture.title;
  told.album = picture.album;
  told.address = address;

  Naming naming;
  const bool fromPath = state.NamesFromPath.load();
  naming.base = PictureBaseName(state.NameMode.load(), row, address, told.title, fromPath);
  naming.extension = fromPath ? PathExtension(address) : PictureExtension(address);
  const std::string userFolder = state.UserFolder.Get();
  naming.directory =
      PictureDirectory(state.SaveFolder.Get(), userFolder.empty() ? state.CurrentUser.Get() : userFolder, told.album);
  const std::string folder = GbkToUtf8(naming.directory);
  const std::vector<std::string> folders = PictureFolders(naming.directory);
  std::vector<std::string> missing;
  for (const std::string& f : folders)
    if (!OnDisk(f)) missing.push_back(f);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error && !missing.empty()) {
    std::lock_guard lock(state.DownloadLock);
    FoldersMadeHere().insert(missing.begin(), missing.end());
  }
  // A folder that cannot be made is not tried again and again.
  const FailureReason folderFailure = error ? FailureReason::FromErrno(error.value()) : FailureReason{};

  naming.prefix = NamePart(state.Form.Prefix());
  naming.suffix = NamePart(state.Form.Suffix());
  Claim claim = ChooseAndClaim(state, naming);

  AttemptResult result;
  result.reason = folderFailure;
  int attempts = 0;
  // A failure no attempt can cure (no space, not writable, name too long) ends the tries.
  while (!claim.skipped && attempts < kAttempts && result.reason.Curable()) {
    ++attempts;
    result = Attempt(state, picture, folder, naming, claim, row);
    if (claim.skipped) break;
    SendRowState(state, row, address, result.saved ? RowState::Saved() : RowState::Failed());
    if (result.saved || state.StopRequested.load() != 0) break;
  }
  if (claim.skipped) {
    SendRowState(state, row, address, RowState::Skipped());
    TellObserver(state, told, claim, PictureOutcome::Status::Skipped);
  } else {
    if (attempts == 0) SendRowState(state, row, address, RowState::Failed());
    TellObserver(state, told, claim, result.saved ? PictureOutcome::Status::Saved : PictureOutcome::Status::Failed,
                 result.saved ? FailureReason{} : result.reason);
  }

  // Give the slot back (and the path, for a worker waiting to overwrite it).
  {
    std::lock_guard lock(state.DownloadLock);
    if (!claim.skipped) Erase(state.PathsInTransfer, claim.path);
    if (token != 0) Erase(state.RunningTasks, token);
    if (!claim.skipped && !result.saved) RemoveEmptyFolders(state, folders);
  }
  state.DownloadChanged.notify_all();
}

}  // namespace download

void SavePicture(AppState& state, int row) { download::SavePictureTask(state, row, 0); }

}  // namespace moque
