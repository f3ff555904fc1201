// Saving one picture: name, claim, up to three attempts, verification, row status.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "download/internal/engine_core.h"
#include "download/internal/picture_names.h"
#include "download/internal/unnamed_file.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque::download {
namespace {

using Core = DownloadEngine::Core;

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

void TellRowState(Core& core, const PictureJob& job, RowState state) {
  core.Tell([&](EngineListener& l) { l.OnRowState(job, state); });
}

bool OnDisk(const std::string& path) {
  struct stat st {};
  return ::stat(GbkToUtf8(path).c_str(), &st) == 0;
}

// Claimed by this program: reserved by a run, or in transfer (with no name on disk yet, maybe
// from a run before this one). claimsMutex held.
bool ClaimedInProcess(Core& core, const std::string& path) {
  return core.reserved.ContainsWithin(path) || Contains(core.inTransfer, path);
}

// Chooses the target path by the duplicate policy and claims it. The disk is asked before
// the lock is taken, so no worker waits for another's file-system call; the claim itself,
// against the other workers' claims, is one step under the lock.
Claim ChooseAndClaim(Core& core, const Naming& n, DuplicatePolicy policy) {
  std::string tails;
  for (int i = 1;; ++i) {
    const std::string candidate =
        n.directory + PictureFileName(n.prefix, n.base, tails, n.suffix, n.extension);
    const bool onDisk = OnDisk(candidate);
    std::unique_lock lock(core.claimsMutex);
    if (onDisk || ClaimedInProcess(core, candidate)) {
      if (policy == DuplicatePolicy::Skip) return {candidate, true};
      if (policy == DuplicatePolicy::Rename) {
        tails += RenameTail(i);
        continue;
      }
    }
    // Overwriting a path another worker is writing waits for that worker to finish.
    core.claimsChanged.wait(lock, [&] { return !Contains(core.inTransfer, candidate); });
    core.reserved.push_back(candidate);
    core.inTransfer.push_back(candidate);
    return {candidate, false};
  }
}

// Another process saved a file under the claimed name while the picture was in transfer:
// the claim is given back and made again, which now sees that file.
Claim ClaimAgain(Core& core, const Naming& n, DuplicatePolicy policy, const Claim& taken) {
  {
    std::lock_guard lock(core.claimsMutex);
    Erase(core.inTransfer, taken.path);
  }
  core.claimsChanged.notify_all();
  return ChooseAndClaim(core, n, policy);
}

// The album folder and the user's folder of a picture's directory (GBK, ending in "/"),
// deepest first.
std::vector<std::string> PictureFolders(const std::string& directory) {
  std::vector<std::string> folders{directory};
  const size_t slash = directory.size() >= 2 ? directory.find_last_of('/', directory.size() - 2) : std::string::npos;
  if (slash != std::string::npos) folders.push_back(directory.substr(0, slash + 1));
  return folders;
}

// Failed pictures leave no empty folder the engine made: each goes unless it holds a file
// or a worker is saving into it. claimsMutex held.
void RemoveEmptyFolders(Core& core, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const bool inUse = std::any_of(core.inTransfer.begin(), core.inTransfer.end(),
                                   [&](const std::string& path) { return path.rfind(folder, 0) == 0; });
    if (inUse || !core.foldersMade.count(folder) || ::rmdir(GbkToUtf8(folder).c_str()) != 0) return;
    core.foldersMade.erase(folder);
  }
}

struct AttemptResult {
  bool saved = false;
  FailureReason reason;
  int64_t size = 0;
  std::string sha256;
  long refusedWith = 0;        // 429 or 503: the host asked to wait
  long retryAfterSeconds = -1;  // what it asked for
  bool resumeRefused = false;   // the server would not go on: the next attempt starts from zero
  std::string heldCopy;         // a file of the folder that already holds the picture (UTF-8)
  bool answered = false;        // an answer came, and the host's pace learns from it
  RateSignal rate{};            // what it told of its limits
};

AttemptResult FailedWith(const FailureReason& reason) {
  AttemptResult result;
  result.reason = reason;
  return result;
}

// What a broken transfer left for the next attempt: its file, and where to go on in it
// (offset 0: the next attempt starts a new file).
struct Partial {
  std::optional<UnnamedFile> file;
  ResumePoint point;
};

// One transfer for the claimed path. The bytes go to a file of their own that takes the name
// only when the picture is verified and only while nobody else holds that name (save for
// the overwrite policy); until then a file under that name stays as it was.
AttemptResult Attempt(Core& core, const PictureJob& picture, DuplicatePolicy policy, const std::string& folder,
                      const Naming& naming, Claim& claim, Partial& partial) {
  const std::string& address = picture.address;
  const int row = picture.row;
  std::optional<UnnamedFile>& made = partial.file;
  if (!made || partial.point.offset == 0) {
    partial.point = {};
    made.emplace(folder);
    if (!made->Usable() && made->Error() == ENOENT) {
      // Another worker removed the folder it had made, finding it empty: it is made again.
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
      made.emplace(folder);
    }
  }
  UnnamedFile& file = *made;
  if (!file.Usable()) return FailedWith(FailureReason::FromErrno(file.Error()));
  const bool overwrite = policy == DuplicatePolicy::Overwrite;

  int lastPercent = -1;
  const TransferProgress progress = [&](int32_t announced, int32_t received, int32_t, int32_t) {
    const int percent = ProgressPercent(announced, received);
    if (percent < 0 || percent == lastPercent) return;
    lastPercent = percent;
    TellRowState(core, picture, RowState::Percent(percent));
  };
  TransferOutcome outcome;
  const std::optional<std::string> referer =
      picture.referer.empty() ? std::nullopt : std::optional(picture.referer);
  const int32_t received = DownloadToFile(address, file.Fd(), row, progress, referer, &outcome,
                                         partial.point.offset > 0 ? &partial.point : nullptr, core.WantsDigests());
  // Nobody else writes to the file: its size is what the transfers wrote.
  const int64_t size = outcome.bytesWritten;
  // A break after some bytes of a body the server serves in ranges goes on where it ended;
  // a break before any answer leaves the file as it was; anything else starts anew.
  if (!outcome.completed && outcome.resumable && size > 0 && size < outcome.length)
    partial.point = {size, outcome.validator, outcome.length};
  else if (outcome.httpStatus != 0) partial.point = {};

  // The announced length must match the file; without one, a body that ended cleanly is
  // whole. An error page is never a picture.
  const bool lengthOk = received > 0 ? size == received : received == 0;
  AttemptResult result;
  result.reason = outcome.reason;
  result.answered = outcome.httpStatus != 0;
  result.rate = outcome.rate;
  if (AsksToWait(outcome.httpStatus) && outcome.reason.kind == FailureReason::Kind::HttpStatus) {
    result.refusedWith = outcome.httpStatus;
    result.retryAfterSeconds = outcome.retryAfterSeconds;
  }
  result.size = size;
  result.sha256 = outcome.sha256;
  result.resumeRefused = outcome.resumeRefused;
  result.saved = lengthOk && size > 0 && outcome.completed && outcome.httpStatus >= 200 && outcome.httpStatus < 300;
  if (!result.saved && !result.reason.Failed()) result.reason = {FailureReason::Kind::Incomplete, 0, 0};
  if (!result.saved) return result;
  // The same picture under another address (the other scheme, a mirror) is kept once.
  if (!result.sha256.empty()) {
    const std::string held = core.HeldCopy(folder, result.sha256, size);
    if (!held.empty()) {
      result.heldCopy = held;
      return result;
    }
  }
  while (!claim.skipped) {
    int error = 0;
    switch (file.Publish(GbkToUtf8(claim.path), overwrite, &error)) {
      case UnnamedFile::Result::Published: return result;
      case UnnamedFile::Result::Failed:
        return FailedWith(FailureReason::FromErrno(error));
      case UnnamedFile::Result::Taken: claim = ClaimAgain(core, naming, policy, claim); break;
    }
  }
  return FailedWith({});
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The host's time: one of its seconds lasts waitSecondMs.
int64_t HostMs(int64_t realMs) {
  const long second = std::max(1L, GetHttpLimits().waitSecondMs);
  return realMs * 1000 / second;
}

// Why the host's pictures fail at once, if it refused one past the longest wait a short
// while ago (no longer ago than that wait).
FailureReason GivenUp(Core& core, const std::string& host, int maxWaitSeconds) {
  std::lock_guard lock(core.refusalsMutex);
  auto it = core.refusals.find(host);
  if (it == core.refusals.end() || !it->second.givenUp.Failed()) return {};
  if (HostMs(SteadyMs() - it->second.givenUpMs) < static_cast<int64_t>(maxWaitSeconds) * 1000)
    return it->second.givenUp;
  core.refusals.erase(it);  // asked again, with a wait of its own
  return {};
}

// The host refused again and asks for a wait of waitMs (its time): true when it has already
// been waited for the longest wait since its last answer, else the wait is counted. Waits of
// several pictures at once count once.
bool HostWaitSpent(Core& core, const std::string& host, int maxWaitSeconds, int64_t waitMs) {
  std::lock_guard lock(core.refusalsMutex);
  Core::Refusal& refusal = core.refusals[host];
  if (refusal.waitedMs >= static_cast<int64_t>(maxWaitSeconds) * 1000) return true;
  const int64_t now = HostMs(SteadyMs());
  const int64_t end = now + waitMs;
  refusal.waitedMs += std::max<int64_t>(0, end - std::max(now, refusal.heldEndMs));
  refusal.heldEndMs = std::max(refusal.heldEndMs, end);
  return false;
}

// The host refused a picture past the longest wait: its other pictures fail at once.
void GiveUpOn(Core& core, const std::string& host, const FailureReason& reason) {
  {
    std::lock_guard lock(core.refusalsMutex);
    Core::Refusal& refusal = core.refusals[host];
    refusal.givenUp = reason;
    refusal.givenUpMs = SteadyMs();
  }
  core.hosts.Wake();  // the pictures waiting at the host's gate fail now
}

// The host answered: its streak of refusals is over.
void HostAnswered(Core& core, const std::string& host) {
  std::lock_guard lock(core.refusalsMutex);
  core.refusals.erase(host);
}

PictureOutcome Outcome(const PictureJob& job, const Claim& claim, PictureOutcome::Status status,
                       const FailureReason& reason = {}) {
  PictureOutcome outcome;
  outcome.row = job.row;
  outcome.album = job.album;
  outcome.title = job.title;
  outcome.address = job.address;
  outcome.path = GbkToUtf8(claim.path);
  outcome.status = status;
  outcome.reason = reason;
  return outcome;
}

}  // namespace

PictureOutcome Core::Save(const PictureJob& picture, const RunOptions& options) {
  Core& core = *this;
  const std::string& address = picture.address;
  if (picture.archived) {
    // Downloaded in an earlier run: nothing is requested, claimed or made.
    TellRowState(core, picture, RowState::Skipped());
    const PictureOutcome outcome = Outcome(picture, Claim{}, PictureOutcome::Status::Archived);
    Tell([&outcome](EngineListener& l) { l.OnPictureEnded(outcome); });
    return outcome;
  }
  TellRowState(core, picture, RowState::Waiting());

  Naming naming;
  const bool fromPath = options.namesFromPath;
  const int sequenceRow = picture.number > 0 ? picture.number - 1 : picture.row;
  naming.base = PictureBaseName(options.nameMode, sequenceRow, address, picture.title, fromPath);
  naming.extension = fromPath ? PathExtension(address) : PictureExtension(address);
  naming.directory = PictureDirectory(options.saveFolder, options.userFolder, picture.album);
  const std::string folder = GbkToUtf8(naming.directory);
  const std::vector<std::string> folders = PictureFolders(naming.directory);
  // Once the album folder is there (every picture after the first), one look is enough.
  std::error_code error;
  if (!OnDisk(naming.directory)) {
    std::vector<std::string> missing;
    for (const std::string& f : folders)
      if (!OnDisk(f)) missing.push_back(f);
    std::filesystem::create_directories(folder, error);
    if (!error && !missing.empty()) {
      std::lock_guard lock(claimsMutex);
      foldersMade.insert(missing.begin(), missing.end());
    }
  }
  // A folder that cannot be made is not tried again and again.
  const FailureReason folderFailure = error ? FailureReason::FromErrno(error.value()) : FailureReason{};

  std::string prefix, suffix;
  NameParts(prefix, suffix);
  naming.prefix = NamePart(prefix);
  naming.suffix = NamePart(suffix);
  const DuplicatePolicy policy = options.duplicatePolicy;
  Claim claim = ChooseAndClaim(core, naming, policy);

  AttemptResult result;
  result.reason = folderFailure;
  int attempts = 0;
  Partial partial;
  RefusalWaits waits(options.maxWaitSeconds);
  bool tried = false;
  const std::string host = HostOfAddress(address);
  HostPaces& paces = HostPaces::Shared();
  // A picture started after a stop still has its first attempt; a stop that comes while it
  // waits for the host ends the wait, as it ends the tries after the first.
  const bool stoppedBefore = stop.load();
  const auto stopping = [&] { return stop.load() && (tried || !stoppedBefore); };
  int shownSeconds = 0;
  const auto paced = [&](int64_t waitUs) {
    const int seconds = waitUs >= 1000000 ? static_cast<int>((waitUs + 999999) / 1000000) : 0;
    if (seconds == shownSeconds) return;
    shownSeconds = seconds;
    TellRowState(core, picture, RowState::Waiting(seconds));
  };
  // A failure no attempt can cure (no space, not writable, name too long) ends the tries.
  while (!claim.skipped && attempts < kAttempts && result.reason.Curable()) {
    // A stop ends the wait for the host, as it ends the tries after the first; so does the
    // host refusing another of its pictures past the longest wait.
    PaceTicket ticket;
    FailureReason givenUp;
    const auto ended = [&] {
      givenUp = GivenUp(core, host, options.maxWaitSeconds);
      return stopping() || givenUp.Failed();
    };
    if (!hosts.Enter(host, options.perHost, &ticket, ended, paced)) {
      result.reason = givenUp.Failed() ? givenUp : FailureReason{FailureReason::Kind::Stopped, 0, 0};
      result.refusedWith = 0;
      TellRowState(core, picture, RowState::Failed());
      break;
    }
    if (shownSeconds > 0) TellRowState(core, picture, RowState::Waiting());
    shownSeconds = 0;
    ++attempts;
    tried = true;
    result = Attempt(core, picture, policy, folder, naming, claim, partial);
    if (result.answered) paces.Learn(host, ticket, result.rate);
    // The file stays open only to be resumed; a finished one is closed before it is told.
    if (result.saved || partial.point.offset == 0) partial.file.reset();
    // A resume the server would not honour is no failed attempt of the picture: the next
    // one asks for all of it, and that one counts.
    if (result.resumeRefused) --attempts;
    // A refusal is not a failed attempt: the picture is asked for again at the host's pace
    // (not before the time the host asked for), as long as the cap allows.
    const long long secondMs = GetHttpLimits().waitSecondMs;
    const long long pacedMs = secondMs > 0 ? paces.IntervalUs(host) / secondMs : 1000;
    const long long waitMs = result.refusedWith != 0 ? waits.Next(result.retryAfterSeconds, pacedMs) : 0;
    hosts.Leave(host, result.refusedWith != 0, result.saved);
    if (result.answered && result.refusedWith == 0) HostAnswered(core, host);
    if (claim.skipped || !result.heldCopy.empty()) break;
    const bool tooLong = result.refusedWith != 0 && waitMs >= 0 && HostWaitSpent(core, host, options.maxWaitSeconds, waitMs);
    if (result.refusedWith != 0 && (waitMs < 0 || tooLong)) {
      result.reason = waitMs < 0 ? waits.GiveUp(result.refusedWith)
                                 : FailureReason{FailureReason::Kind::StillRefused, result.refusedWith,
                                                 options.maxWaitSeconds};
      GiveUpOn(core, host, result.reason);
    } else if (result.refusedWith != 0 && !stop.load()) {
      --attempts;
      if (result.retryAfterSeconds >= 0) NoteHostWait(host, static_cast<long>((waitMs + 999) / 1000));
      TellRowState(core, picture, RowState::Waiting());
      continue;
    }
    TellRowState(core, picture, result.saved ? RowState::Saved() : RowState::Failed());
    if (result.saved || stop.load()) break;
  }
  PictureOutcome outcome;
  if (!result.heldCopy.empty()) {
    TellRowState(core, picture, RowState::Skipped());
    outcome = Outcome(picture, claim, PictureOutcome::Status::Archived);
    outcome.path = result.heldCopy;
    outcome.size = result.size;
    outcome.sha256 = result.sha256;
  } else if (claim.skipped) {
    TellRowState(core, picture, RowState::Skipped());
    outcome = Outcome(picture, claim, PictureOutcome::Status::Skipped);
  } else {
    if (attempts == 0) TellRowState(core, picture, RowState::Failed());
    outcome = Outcome(picture, claim, result.saved ? PictureOutcome::Status::Saved : PictureOutcome::Status::Failed,
                      result.saved ? FailureReason{} : result.reason);
    if (result.saved) {
      outcome.size = result.size;
      outcome.sha256 = result.sha256;
    }
  }
  Tell([&outcome](EngineListener& l) { l.OnPictureEnded(outcome); });

  // Give the path back, for a worker waiting to overwrite it.
  if (!claim.skipped) {
    {
      std::lock_guard lock(claimsMutex);
      Erase(inTransfer, claim.path);
      if (outcome.status != PictureOutcome::Status::Saved) RemoveEmptyFolders(core, folders);
    }
    claimsChanged.notify_all();
  }
  return outcome;
}

}  // namespace moque::download
