#include "export/aria2_farm.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <map>
#include <set>
#include <thread>

#include "export/aria2_handoff.h"
#include "export/aria2_notices.h"
#include "export/json_rpc_client.h"
#include "text/text_ops.h"

namespace moque {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kStatusBatchBytes = 128 * 1024;

// Each look asks every download only for these: the answers stay small however many
// pictures a daemon holds (the file list alone is a few hundred bytes a picture).
const nlohmann::json kGoingKeys = {"status", "completedLength", "totalLength"};
// What an ended download is asked for: the saved path, or aria2's error.
const nlohmann::json kEndKeys = {"status", "errorCode", "errorMessage", "totalLength", "completedLength", "files"};

nlohmann::json TokenParams(const std::string& token) {
  nlohmann::json params = nlohmann::json::array();
  if (!token.empty()) params.push_back(token);
  return params;
}

std::string Text(const nlohmann::json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) return "";
  const nlohmann::json& value = object[name];
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The message of a multicall item that is an error ({"code":1,"message":"..."}), else "".
std::string ItemError(const nlohmann::json& item) {
  if (item.is_array()) return "";
  if (item.is_object() && item.contains("message")) return Text(item, "message");
  return "unexpected answer";
}

// The "result" array of a system.multicall answer; nullptr for any other shape, with *error
// set to the daemon's message where it gave one.
const nlohmann::json* MulticallItems(const std::optional<nlohmann::json>& answer, std::string* error) {
  if (answer && answer->is_object()) {
    const auto result = answer->find("result");
    if (result != answer->end() && result->is_array()) return &*result;
    const auto failure = answer->find("error");
    if (error && failure != answer->end()) *error = Text(*failure, "message");
    if (error && error->empty()) *error = "unexpected answer";
  } else if (answer && error) {
    *error = "unexpected answer";
  }
  return nullptr;
}

// aria2 names a download by 16 hexadecimal digits; anything else cannot be followed.
bool IsGid(const std::string& text) {
  return !text.empty() && text.size() <= 16 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

long long Number(const nlohmann::json& object, const char* name) {
  const std::string text = Text(object, name);
  if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) return -1;
  return std::atoll(text.c_str());
}

// Why a download aria2 calls complete does not count as saved ("" when it does): the file must
// lie inside the folder it was given, with as many bytes as aria2 announced for it.
std::string CompleteProblem(const nlohmann::json& status, const std::string& folder, std::string* path) {
  const auto files = status.find("files");
  if (files == status.end() || !files->is_array() || files->empty() || !(*files)[0].is_object())
    return "aria2 reported no file";
  const nlohmann::json& file = (*files)[0];
  *path = Text(file, "path");
  if (path->empty()) return "aria2 reported no file";
  const std::filesystem::path raw(*path);
  const bool climbs = std::any_of(raw.begin(), raw.end(), [](const std::filesystem::path& part) { return part == ".."; });
  const std::filesystem::path relative =
      folder.empty() ? raw : raw.lexically_normal().lexically_relative(std::filesystem::path(folder).lexically_normal());
  if (climbs || relative.empty() || *relative.begin() == ".." || relative == ".")
    return "aria2 reported a file outside the folder it was given: " + *path;
  const long long total = Number(status, "totalLength");
  const long long completed = Number(status, "completedLength");
  const long long length = file.contains("length") ? Number(file, "length") : total;
  if (total < 0 || completed != total || length != total)
    return "aria2 reported " + Text(status, "completedLength") + " of " + Text(status, "totalLength") + " bytes";
  return "";
}

}  // namespace

struct Aria2Farm::Daemon {
  Daemon(const Aria2Endpoint& endpoint, long timeoutMs)
      : url(endpoint.url),
        token(endpoint.secret.empty() ? "" : "token:" + endpoint.secret),
        client(endpoint.url, JsonRpcLimits{std::min(timeoutMs, 5000L), timeoutMs}) {}
  std::string url;
  std::string token;
  JsonRpcClient client;
  bool usable = false;  // answered Connect with the right secret
  bool gone = false;    // stopped answering during the follow; its pictures went elsewhere
  Aria2Capacity capacity;
  Clock::time_point lastAnswer = Clock::now();
  std::map<std::string, size_t> live;  // gid -> task, for the downloads it holds
  std::vector<std::string> orphans;    // gids it held when it was declared gone
  Aria2Notices notices;                // open when the daemon takes a WebSocket
};

struct Aria2Farm::Task {
  int daemon = -1;
  std::string gid;
  bool done = false;
  bool failedOnce = false;  // aria2 failed it once: the next failure is final
};

Aria2Farm::Aria2Farm(std::vector<Aria2Endpoint> endpoints, FarmOptions options) : options_(options) {
  for (const Aria2Endpoint& endpoint : endpoints)
    daemons_.push_back(std::make_unique<Daemon>(endpoint, options_.callTimeoutMs));
}

Aria2Farm::~Aria2Farm() = default;

int Aria2Farm::Connect(FarmListener& listener, std::vector<std::string>* errors) {
  int usable = 0;
  for (std::unique_ptr<Daemon>& daemon : daemons_) {
    std::string error;
    const std::optional<nlohmann::json> version = daemon->client.Call("aria2.getVersion", TokenParams(daemon->token), &error);
    if (!version) {
      const std::string text = error == "Unauthorized" ? "refuses the secret (Unauthorized): left out"
                                                       : "does not answer (" + error + "): left out";
      listener.OnEndpointNote(daemon->url, text);
      if (errors) errors->push_back(daemon->url + ": " + error);
      continue;
    }
    const std::optional<nlohmann::json> option = daemon->client.Call("aria2.getGlobalOption", TokenParams(daemon->token));
    const std::optional<nlohmann::json> stat = daemon->client.Call("aria2.getGlobalStat", TokenParams(daemon->token));
    daemon->capacity = CapacityFromAnswers(option.value_or(nlohmann::json()), stat.value_or(nlohmann::json()));
    daemon->usable = true;
    daemon->lastAnswer = Clock::now();
    daemon->notices.Open(daemon->url, static_cast<int>(std::min(options_.callTimeoutMs, 5000L)));
    ++usable;
  }
  return usable;
}

void Aria2Farm::AddTasks(const std::vector<size_t>& tasks, size_t index, bool moved, FarmListener& listener) {
  Daemon& daemon = *daemons_[index];
  std::vector<nlohmann::json> calls;
  calls.reserve(tasks.size());
  for (const size_t task : tasks) {
    const FarmPicture& picture = pictures_[task];
    nlohmann::json call = AddUriCall(daemon.token, picture, picture.cookies);
    if (moved) {
      // Another daemon may have left this picture's file, whole or in part: write over it
      // (or go on from its control file) rather than save a second copy under a new name.
      call["params"].back()["allow-overwrite"] = "true";
      call["params"].back()["auto-file-renaming"] = "false";
    }
    calls.push_back(std::move(call));
  }
  std::vector<std::vector<size_t>> members;
  // A call too big for any batch is left out of them: its picture is not taken, below.
  const std::vector<nlohmann::json> batches = MulticallBatches(calls, options_.batchBytes, nullptr, &members);
  std::vector<bool> taken(tasks.size(), false);
  std::string lastError;
  for (size_t b = 0; b < batches.size(); ++b) {
    std::string error;
    const std::optional<nlohmann::json> answer = daemon.client.Post(batches[b], &error);
    const nlohmann::json* items = MulticallItems(answer, &error);
    if (!items) {
      lastError = error;
      continue;
    }
    daemon.lastAnswer = Clock::now();
    // An answer with more items than calls is not this batch's: none of it is taken.
    if (items->size() > members[b].size()) {
      lastError = "unexpected answer";
      continue;
    }
    for (size_t k = 0; k < items->size(); ++k) {
      const size_t slot = members[b][k];
      const nlohmann::json& item = (*items)[k];
      if (!item.is_array() || item.empty() || !item[0].is_string()) {
        lastError = ItemError(item);
        continue;
      }
      const std::string gid = item[0].get<std::string>();
      // A gid it already holds (or that is no gid) could not be told apart when it ends.
      if (!IsGid(gid) || daemon.live.count(gid) > 0) {
        lastError = "the same download id twice (" + gid.substr(0, 32) + ")";
        continue;
      }
      Task& task = tasks_[tasks[slot]];
      task.daemon = static_cast<int>(index);
      task.gid = gid;
      daemon.live[gid] = tasks[slot];
      taken[slot] = true;
    }
  }
  for (size_t slot = 0; slot < tasks.size(); ++slot) {
    if (taken[slot]) continue;
    FarmOutcome outcome;
    outcome.picture = static_cast<int>(tasks[slot]);
    outcome.endpoint = daemon.url;
    outcome.error = "not accepted by aria2" + (lastError.empty() ? std::string() : ": " + lastError);
    Finish(tasks[slot], outcome, listener);
  }
}

FarmHandOff Aria2Farm::Hand(const std::vector<FarmPicture>& pictures, FarmListener& listener) {
  FarmHandOff result;
  pictures_ = pictures;
  tasks_.assign(pictures.size(), Task{});
  result.pictures = static_cast<int>(pictures.size());
  std::vector<size_t> usable;
  std::vector<Aria2Capacity> capacities;
  for (size_t d = 0; d < daemons_.size(); ++d)
    if (daemons_[d]->usable) {
      usable.push_back(d);
      capacities.push_back(daemons_[d]->capacity);
    }
  if (usable.empty()) return result;
  std::vector<size_t> all(pictures.size());
  for (size_t p = 0; p < all.size(); ++p) all[p] = p;
  Spread(all, usable, capacities, false, listener);
  for (const Task& task : tasks_)
    if (!task.gid.empty()) ++result.accepted;
  return result;
}

int Aria2Farm::BestOtherDaemon(size_t except) const {
  int best = -1;
  double bestLoad = 0;
  for (size_t d = 0; d < daemons_.size(); ++d) {
    const Daemon& daemon = *daemons_[d];
    if (d == except || !daemon.usable || daemon.gone) continue;
    const double load = static_cast<double>(daemon.live.size()) / std::max(1, daemon.capacity.maxConcurrent);
    if (best < 0 || load < bestLoad) {
      best = static_cast<int>(d);
      bestLoad = load;
    }
  }
  return best;
}

void Aria2Farm::Finish(size_t task, FarmOutcome outcome, FarmListener& listener) {
  Task& t = tasks_[task];
  if (t.done) return;
  t.done = true;
  if (t.daemon >= 0) daemons_[static_cast<size_t>(t.daemon)]->live.erase(t.gid);
  outcome.picture = static_cast<int>(task);
  listener.OnPictureEnded(outcome);
}

void Aria2Farm::Rehome(size_t task, size_t from, bool failedThere, FarmListener& listener) {
  Task& t = tasks_[task];
  daemons_[from]->live.erase(t.gid);
  t.daemon = -1;
  t.gid.clear();
  if (failedThere) t.failedOnce = true;
  const int other = BestOtherDaemon(from);
  if (other < 0) {
    FarmOutcome outcome;
    outcome.endpoint = daemons_[from]->url;
    outcome.error = failedThere ? "failed, and no other daemon to try" : "the daemon stopped answering";
    Finish(task, outcome, listener);
    return;
  }
  AddTasks({task}, static_cast<size_t>(other), true, listener);
}

void Aria2Farm::DeclareGone(size_t index, FarmListener& listener) {
  Daemon& daemon = *daemons_[index];
  daemon.gone = true;
  std::vector<size_t> moving;
  for (const auto& [gid, task] : daemon.live) {
    daemon.orphans.push_back(gid);
    moving.push_back(task);
  }
  daemon.live.clear();
  std::vector<size_t> others;
  std::vector<Aria2Capacity> capacities;
  for (size_t d = 0; d < daemons_.size(); ++d)
    if (d != index && daemons_[d]->usable && !daemons_[d]->gone) {
      others.push_back(d);
      capacities.push_back(Aria2Capacity{daemons_[d]->capacity.maxConcurrent, 0, 0});
    }
  listener.OnEndpointNote(daemon.url, "stopped answering: " + std::to_string(moving.size()) + " pictures go to " +
                                          (others.empty() ? std::string("no other daemon") : "the others"));
  for (const size_t task : moving) {
    tasks_[task].daemon = -1;
    tasks_[task].gid.clear();
  }
  if (others.empty()) {
    for (const size_t task : moving) {
      FarmOutcome outcome;
      outcome.endpoint = daemon.url;
      outcome.error = "the daemon stopped answering";
      Finish(task, outcome, listener);
    }
    return;
  }
  Spread(moving, others, capacities, true, listener);
}

void Aria2Farm::Spread(const std::vector<size_t>& tasks, const std::vector<size_t>& daemons,
                       const std::vector<Aria2Capacity>& capacities, bool moved, FarmListener& listener) {
  // An album is its name in its folder: pictures of one album stay on one daemon.
  std::vector<std::string> albums;
  albums.reserve(tasks.size());
  for (const size_t task : tasks) albums.push_back(pictures_[task].album + '\n' + pictures_[task].folder);
  const std::vector<int> where = SpreadPictures(albums, capacities);
  std::vector<std::vector<size_t>> perDaemon(daemons.size());
  for (size_t k = 0; k < tasks.size(); ++k) perDaemon[static_cast<size_t>(where[k])].push_back(tasks[k]);
  for (size_t k = 0; k < daemons.size(); ++k)
    if (!perDaemon[k].empty()) AddTasks(perDaemon[k], daemons[k], moved, listener);
}

void Aria2Farm::CleanUpReturned(size_t index, FarmListener& listener) {
  Daemon& daemon = *daemons_[index];
  if (daemon.orphans.empty()) return;
  if (!daemon.client.Call("aria2.getVersion", TokenParams(daemon.token))) return;
  // Its pictures are with another daemon now: they must not be fetched into the same path
  // twice. A download it no longer knows (restarted) or already finished answers an error.
  std::vector<nlohmann::json> calls;
  for (const std::string& gid : daemon.orphans) {
    nlohmann::json params = TokenParams(daemon.token);
    params.push_back(gid);
    calls.push_back({{"methodName", "aria2.forceRemove"}, {"params", params}});
  }
  for (const nlohmann::json& batch : MulticallBatches(calls, options_.batchBytes)) daemon.client.Post(batch);
  listener.OnEndpointNote(daemon.url, "answers again: its " + std::to_string(daemon.orphans.size()) +
                                          " earlier pictures were removed from it");
  daemon.orphans.clear();
}

std::vector<Aria2Farm::Status> Aria2Farm::TellStatus(size_t index, const std::vector<std::string>& gids,
                                                    const nlohmann::json& keys) {
  Daemon& daemon = *daemons_[index];
  std::vector<Status> statuses(gids.size());
  std::vector<nlohmann::json> calls;
  calls.reserve(gids.size());
  for (const std::string& gid : gids) {
    nlohmann::json params = TokenParams(daemon.token);
    params.push_back(gid);
    params.push_back(keys);
    calls.push_back({{"methodName", "aria2.tellStatus"}, {"params", params}});
  }
  std::vector<std::vector<size_t>> members;
  // An ended download's answer is several times its call: smaller batches keep each answer
  // well inside the client's bound.
  const std::vector<nlohmann::json> batches = MulticallBatches(calls, kStatusBatchBytes, nullptr, &members);
  for (size_t b = 0; b < batches.size(); ++b) {
    const std::optional<nlohmann::json> answer = daemon.client.Post(batches[b]);
    const nlohmann::json* items = MulticallItems(answer, nullptr);
    if (!items || items->size() != members[b].size()) continue;  // asked again at the next look
    daemon.lastAnswer = Clock::now();
    for (size_t k = 0; k < items->size(); ++k) {
      Status& status = statuses[members[b][k]];
      status.answered = true;
      const nlohmann::json& item = (*items)[k];
      if (item.is_array() && !item.empty() && item[0].is_object()) status.fields = item[0];
    }
  }
  return statuses;
}

void Aria2Farm::PollDaemon(size_t index, FarmListener& listener) {
  Daemon& daemon = *daemons_[index];
  if (daemon.gone) {
    CleanUpReturned(index, listener);
    return;
  }
  if (daemon.live.empty()) return;
  std::vector<std::string> gids;
  std::vector<size_t> asked;
  for (const auto& [gid, task] : daemon.live) {
    gids.push_back(gid);
    asked.push_back(task);
  }
  const std::vector<Status> going = TellStatus(index, gids, kGoingKeys);
  std::vector<std::string> endedGids;
  for (size_t k = 0; k < gids.size(); ++k) {
    const size_t task = asked[k];
    if (!going[k].answered) continue;
    if (going[k].fields.is_null()) {
      // It no longer knows the download (restarted without its session): fetch it elsewhere.
      Rehome(task, index, false, listener);
      continue;
    }
    const std::string state = Text(going[k].fields, "status");
    if (state == "complete" || state == "error" || state == "removed") {
      endedGids.push_back(gids[k]);
    } else {
      listener.OnPictureGoing(static_cast<int>(task), state == "active",
                              std::atoll(Text(going[k].fields, "completedLength").c_str()),
                              std::atoll(Text(going[k].fields, "totalLength").c_str()));
    }
  }
  Settle(index, endedGids, listener);
  if (!daemon.live.empty() && Clock::now() - daemon.lastAnswer > options_.goneAfter) DeclareGone(index, listener);
}

void Aria2Farm::Settle(size_t index, const std::vector<std::string>& endedGids, FarmListener& listener) {
  Daemon& daemon = *daemons_[index];
  std::vector<std::string> gids;
  std::vector<size_t> ended;
  std::set<std::string> seen;  // a notification repeated is one download
  for (const std::string& gid : endedGids)
    if (const auto live = daemon.live.find(gid); live != daemon.live.end() && seen.insert(gid).second) {
      gids.push_back(gid);
      ended.push_back(live->second);
    }
  if (gids.empty()) return;
  const std::vector<Status> details = TellStatus(index, gids, kEndKeys);
  for (size_t k = 0; k < ended.size(); ++k) {
    const size_t task = ended[k];
    if (!details[k].answered || details[k].fields.is_null()) continue;  // asked again at the next look
    if (tasks_[task].done || tasks_[task].daemon != static_cast<int>(index)) continue;
    const nlohmann::json& status = details[k].fields;
    const std::string state = Text(status, "status");
    if (state == "complete") {
      FarmOutcome outcome;
      outcome.endpoint = daemon.url;
      std::string path;
      outcome.error = CompleteProblem(status, GbkToUtf8(pictures_[task].folder), &path);
      if (outcome.error.empty()) {
        outcome.status = FarmOutcome::Status::Saved;
        outcome.path = path;
        outcome.bytes = Number(status, "totalLength");
      }
      Finish(task, outcome, listener);
      continue;
    }
    const std::string error = state == "removed" ? "removed from aria2"
                                                 : "aria2 error " + Text(status, "errorCode") + ": " +
                                                       Text(status, "errorMessage");
    if (!tasks_[task].failedOnce && BestOtherDaemon(index) >= 0) {
      listener.OnEndpointNote(daemon.url, "picture " + std::to_string(pictures_[task].row + 1) + " " + error +
                                              ": trying another daemon");
      Rehome(task, index, true, listener);
      continue;
    }
    FarmOutcome outcome;
    outcome.endpoint = daemon.url;
    outcome.error = error;
    Finish(task, outcome, listener);
  }
}

void Aria2Farm::Follow(FarmListener& listener) {
  std::vector<Clock::time_point> nextLook(daemons_.size(), Clock::now());
  for (;;) {
    const bool open = std::any_of(tasks_.begin(), tasks_.end(), [](const Task& t) { return !t.done && t.daemon >= 0; });
    if (!open || stop_.load()) return;
    for (size_t d = 0; d < daemons_.size() && !stop_.load(); ++d) {
      if (Clock::now() < nextLook[d]) continue;
      PollDaemon(d, listener);
      // With notifications a look is only the fallback for one missed, and for progress.
      nextLook[d] = Clock::now() + (daemons_[d]->notices.IsOpen() ? options_.pollEvery * 4 : options_.pollEvery);
    }
    // Wait for the next look, a notification or a stop, in short slices so a stop is seen.
    const Clock::time_point until = *std::min_element(nextLook.begin(), nextLook.end());
    while (!stop_.load() && Clock::now() < until) {
      std::vector<pollfd> fds;
      std::vector<size_t> owners;
      for (size_t d = 0; d < daemons_.size(); ++d)
        if (daemons_[d]->notices.IsOpen() && !daemons_[d]->gone) {
          fds.push_back({daemons_[d]->notices.Fd(), POLLIN, 0});
          owners.push_back(d);
        }
      const long left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      const int slice = static_cast<int>(std::clamp(left, 1L, 100L));
      if (fds.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        continue;
      }
      if (::poll(fds.data(), fds.size(), slice) <= 0) continue;
      bool heard = false;
      for (size_t k = 0; k < fds.size(); ++k) {
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const size_t d = owners[k];
        std::vector<std::string> ended;
        if (!daemons_[d]->notices.ReadArrived(&ended)) nextLook[d] = Clock::now();  // closed: look as before
        Settle(d, ended, listener);
        heard = true;
      }
      if (heard) break;
    }
  }
}

void Aria2Farm::Stop() { stop_ = true; }

std::vector<FarmPending> Aria2Farm::Pending() const {
  std::vector<FarmPending> pending;
  for (size_t t = 0; t < tasks_.size(); ++t)
    if (!tasks_[t].done && tasks_[t].daemon >= 0)
      pending.push_back({static_cast<int>(t), daemons_[static_cast<size_t>(tasks_[t].daemon)]->url});
  return pending;
}

}  // namespace moque
