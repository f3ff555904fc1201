// Several aria2 daemons used as one download engine: pictures handed off in batches, spread by
// free capacity, and followed to the end (completion, failure, a daemon that stops answering).
//
// One thread drives a farm: Connect, then Hand, then Follow. Stop may be called from any
// thread (a Ctrl-C); it ends Follow within a tenth of a second (or when a call in progress
// returns). A daemon's WebSocket notifications tell Follow at once that a picture ended; a
// daemon without them is looked at every pollEvery. Listener calls arrive on the thread that
// called Hand or Follow. Secrets are never part of a text the farm gives out.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>  // the clocks: <chrono> itself does not build with GBK literals
#include <vector>

#include <nlohmann/json.hpp>

#include "export/aria2_spread.h"
#include "export/handoff_pictures.h"

namespace moque {

class JsonRpcClient;

struct Aria2Endpoint {
  std::string url;
  std::string secret;  // "" = the daemon takes calls without one
};

struct FarmOutcome {
  enum class Status { Saved, Failed };
  Status status = Status::Failed;
  int picture = 0;          // index into the handed list
  std::string endpoint;     // the daemon that finished it (or that failed it last)
  std::string path;         // Saved: the file aria2 wrote (UTF-8)
  long long bytes = 0;
  std::string error;        // Failed: "aria2 error 3: Resource not found" and the like
};

class FarmListener {
 public:
  virtual ~FarmListener() = default;
  virtual void OnPictureEnded(const FarmOutcome& outcome) = 0;
  // A picture still going, as its daemon reported it at the last look: waiting, or the
  // bytes it has of how many (total 0 while aria2 does not know the size yet).
  virtual void OnPictureGoing(int /*picture*/, bool /*active*/, long long /*done*/, long long /*total*/) {}
  // A daemon left out, declared gone, or back again: a text for the log (no secret in it).
  virtual void OnEndpointNote(const std::string& endpoint, const std::string& text) = 0;
};

struct FarmOptions {
  std::chrono::milliseconds pollEvery{500};
  // A daemon that answers no call for this long is gone: its unfinished pictures go elsewhere.
  std::chrono::milliseconds goneAfter{15000};
  long callTimeoutMs = 10000;
  size_t batchBytes = 1024 * 1024;  // aria2 refuses requests over 2 MB by default
};

struct FarmHandOff {
  int pictures = 0;
  int accepted = 0;
  std::vector<std::string> errors;  // per daemon left out or refusing: "URL: Unauthorized"
};

// Where an unfinished picture is when following ends.
struct FarmPending {
  int picture = 0;
  std::string endpoint;
};

class Aria2Farm {
 public:
  Aria2Farm(std::vector<Aria2Endpoint> endpoints, FarmOptions options = {});
  ~Aria2Farm();
  Aria2Farm(const Aria2Farm&) = delete;
  Aria2Farm& operator=(const Aria2Farm&) = delete;

  // Asks each daemon for its version and capacity; a daemon that does not answer or refuses
  // the secret is left out, with the reason in the result. The number of daemons usable.
  int Connect(FarmListener& listener, std::vector<std::string>* errors = nullptr);
  // Adds every picture to the usable daemons (system.multicall in batches).
  FarmHandOff Hand(const std::vector<FarmPicture>& pictures, FarmListener& listener);
  // Follows the accepted pictures until each is saved or failed, or Stop() is called.
  // A picture aria2 failed goes once to another daemon; a gone daemon's pictures go to the
  // others, and are removed from it should it answer again, so no path is written twice.
  void Follow(FarmListener& listener);
  void Stop();
  bool Stopped() const { return stop_.load(); }
  // Pictures still with a daemon (after a stop).
  std::vector<FarmPending> Pending() const;

 private:
  struct Daemon;
  struct Task;
  struct Status {
    bool answered = false;  // the batch asking for it was answered
    nlohmann::json fields;  // null: the daemon does not know the download
  };
  std::vector<Status> TellStatus(size_t daemon, const std::vector<std::string>& gids, const nlohmann::json& keys);
  void AddTasks(const std::vector<size_t>& tasks, size_t daemon, bool moved, FarmListener& listener);
  // The tasks spread over these daemons by their capacities, then added to each.
  void Spread(const std::vector<size_t>& tasks, const std::vector<size_t>& daemons,
              const std::vector<Aria2Capacity>& capacities, bool moved, FarmListener& listener);
  void PollDaemon(size_t daemon, FarmListener& listener);
  // Asks for the downloads of these gids that ended and finishes or moves their pictures.
  void Settle(size_t daemon, const std::vector<std::string>& endedGids, FarmListener& listener);
  void Rehome(size_t task, size_t from, bool failedThere, FarmListener& listener);
  void DeclareGone(size_t daemon, FarmListener& listener);
  void CleanUpReturned(size_t daemon, FarmListener& listener);
  int BestOtherDaemon(size_t except) const;
  void Finish(size_t task, FarmOutcome outcome, FarmListener& listener);

  FarmOptions options_;
  std::vector<std::unique_ptr<Daemon>> daemons_;
  std::vector<Task> tasks_;
  std::vector<FarmPicture> pictures_;
  std::atomic<bool> stop_{false};
};

}  // namespace moque
