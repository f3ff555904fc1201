// The download archive's costs: looking up one address among 100,000 recorded pictures, and a
// download of 1,000 small pictures with recording on against the same with it off.
// bench/run-all.sh puts the figures beside their targets.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include <atomic>
#include <thread>

#include "app/archive_recorder.h"
#include "app/list_reading.h"
#include "sources/page_walk.h"
#include "state/app_state.h"
#include "state/memory_window.h"
#include "state/page_fetcher.h"
#include "archive/archive.h"
#include "download/download_engine.h"
#include "http/http_client.h"
#include "service_emulator.h"

namespace {

namespace fs = std::filesystem;
using moque::archive::Archive;

// Times three uses of the archive: a batch lookup, a download with and without recording, and a
// sync that can stop reading an album once it meets known pictures. The lookup shares one archive
// that is filled on first use; the other two each set up a local server and a folder of their own
// and remove the folder at the end. Lookup and download turn a wrong count into a benchmark error,
// while the sync reports its page requests as a counter.
constexpr int kRecorded = 100000;

std::string Address(int i) { return "http://pic.yupoo.emu/alice/" + std::to_string(i / 500) + "/" + std::to_string(i) + ".jpg"; }

// Deletes whatever an earlier run left under the same name, so each caller needs a name of its
// own.
fs::path BenchFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("moque-archive-bench-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// An archive holding kRecorded pictures, made once for every run of the lookup.
Archive& FullArchive() {
  // The static is initialised on the first call only. The library may call a benchmark function
  // several times while it settles on an iteration count, and the filling must not be repeated
  // each time.
  static std::unique_ptr<Archive> archive = [] {
    const fs::path folder = BenchFolder("lookup");
    std::unique_ptr<Archive> a = Archive::Open((folder / "archive.sqlite3").string(), nullptr);
    std::vector<moque::archive::PictureRecord> batch;
    for (int i = 0; i < kRecorded; ++i) {
      moque::archive::PictureRecord p;
      p.kind = "yupoo";
      p.owner = "alice";
      p.albumAddress = std::to_string(i / 500);
      p.albumName = "album " + p.albumAddress;
      p.address = Address(i);
      p.path = "/pictures/alice/" + p.albumName + "/" + std::to_string(i) + ".jpg";
      p.size = 20480;
      p.sha256 = std::string(64, 'f');
      batch.push_back(std::move(p));
      // Nothing is flushed after the loop, so kRecorded has to stay a multiple of 10,000; the
      // tenth batch goes out at i = 99,999.
      if (batch.size() == 10000) {
        a->RecordPictures(batch);
        batch.clear();
      }
    }
    return a;
  }();
  return *archive;
}

void BM_ArchiveLookup(benchmark::State& state) {
  Archive& archive = FullArchive();
  // Addresses spread over the whole table, in an order the index cannot predict.
  std::vector<std::string> addresses;
  // 7919 shares no factor with 100,000, so the 1,000 addresses are all different. For example i =
  // 13 gives 102,947 % 100,000 = 2,947.
  for (int i = 0; i < 1000; ++i) addresses.push_back(Address((i * 7919) % kRecorded));
  // A list of pictures is looked up at once, as a run marks its jobs.
  size_t found = 0;
  // One iteration looks up all 1,000 addresses, and an entry without a path is not counted.
  for (auto _ : state)
    for (const std::optional<std::string>& path : archive.FindAll("yupoo", addresses)) found += path ? 1 : 0;
  // Every address was recorded, so three iterations must find exactly 3,000.
  if (found != addresses.size() * static_cast<size_t>(state.iterations())) state.SkipWithError("an address was not found");
  state.counters["recorded"] = kRecorded;
  // Seconds per address looked up.
  state.counters["lookup"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ArchiveLookup);

// 1,000 pictures of 20 KB from the local emulator; recording:1 records each in the archive.
void BM_DownloadRecording(benchmark::State& state) {
  const bool recording = state.range(0) != 0;
  moque::emulator::ServiceEmulator emulator;
  if (!emulator.Start()) {
    state.SkipWithError("the emulator cannot listen");
    return;
  }
  emulator.SetPictureSize(20480);
  // The jobs name a made-up host, so connections have to be pointed at the emulator's port before
  // the queue runs.
  moque::SetConnectTo("127.0.0.1:" + std::to_string(emulator.Port()));
  std::vector<moque::download::PictureJob> jobs;
  for (int i = 0; i < 1000; ++i)
    jobs.push_back({i, "pictures", "", "http://bench.pictures.emu/p/" + std::to_string(i) + ".jpg", ""});
  const fs::path folder = BenchFolder(recording ? "on" : "off");
  moque::download::RunOptions options;
  options.saveFolder = (folder / "pictures").string();
  options.userFolder = "bench";
  options.duplicatePolicy = moque::DuplicatePolicy::Overwrite;
  int saved = 0;
  for (auto _ : state) {
    // Clearing the last pass's files stays outside the timing. SQLite's -wal and -shm files go
    // with the database they belong to, and removing a file that does not exist is no error.
    state.PauseTiming();
    fs::remove_all(folder / "pictures");
    fs::remove(folder / "archive.sqlite3");
    fs::remove(folder / "archive.sqlite3-wal");
    fs::remove(folder / "archive.sqlite3-shm");
    state.ResumeTiming();
    // The order of these three matters: they are destroyed in reverse, so the engine goes before
    // the recorder, and the recorder before the archive it points to. Opening the archive is part
    // of the timed work.
    std::unique_ptr<Archive> archive;
    std::unique_ptr<moque::ArchiveRecorder> recorder;
    moque::download::DownloadEngine engine;
    if (recording) {
      archive = Archive::Open((folder / "archive.sqlite3").string(), nullptr);
      recorder = std::make_unique<moque::ArchiveRecorder>(archive.get(), nullptr);
      moque::archive::AlbumRecord album;
      album.kind = "web";
      album.owner = "bench";
      album.address = "http://bench.pictures.emu/";
      album.name = "pictures";
      album.saveFolder = options.saveFolder;
      // The album is begun before the recorder starts listening, so it is in place when the first
      // picture ends.
      recorder->BeginAlbum(album);
      engine.AddListener(*recorder);
    }
    engine.RunQueue(jobs, options);
    if (recorder) engine.RemoveListener(*recorder);
    // The files lie under the save folder, then the user folder, then the name given in each job.
    // The count is replaced on each pass.
    saved = static_cast<int>(std::distance(fs::directory_iterator(folder / "pictures" / "bench" / "pictures"),
                                           fs::directory_iterator{}));
  }
  moque::SetConnectTo("");
  moque::CloseIdleConnections();
  if (saved != 1000) state.SkipWithError("not every picture was saved");
  state.counters["pictures"] = saved;
  fs::remove_all(folder);
}
// Wall time is used because a download mostly waits on transfers, which the calling thread's
// processor time would not show.
BENCHMARK(BM_DownloadRecording)->ArgName("recording")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A sync of 20 albums of 500 known pictures each, newest first, 50 to a page, with
// --stop-after-known 50: the reading of each album should end with its first page.
void BM_SyncStopAfterKnown(benchmark::State& state) {
  // 500 / 50 makes ten pages an album, so reading everything costs 200 requests and stopping after
  // each first page costs 20.
  constexpr int kAlbums = 20, kPictures = 500, kPerPage = 50;
  // Atomic because the server's threads count while the benchmark thread resets and reads it.
  std::atomic<int> pageRequests{0};
  httplib::Server server;
  server.Get(R"(/album/(\d+)/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
    ++pageRequests;
    const int album = std::stoi(request.matches[1]), page = std::stoi(request.matches[2]);
    std::string body;
    // Page 2 lists pictures 100 to 149, each address ending in a newline.
    for (int i = page * kPerPage; i < (page + 1) * kPerPage; ++i)
      body += "http://pic.bench.emu/" + std::to_string(album) + "/" + std::to_string(i) + ".jpg\n";
    response.set_content(body, "text/plain");
  });
  // Binding comes before the thread starts, so the port is already known to the reader below.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  // A service whose albums come in pages of addresses, read page by page as the services'
  // readers walk them.
  moque::SourceList kinds = {moque::SourceDescriptor{
      .key = "paged",
      .displayName = "paged",
      .readPhotos =
          [port](const moque::ReadContext& c, const std::string&, const std::string& albumAddress,
                 const std::string& albumName, moque::ReadSink& sink) {
            moque::PageWalk walk(c, 0);
            for (int page = 0; page < kPictures / kPerPage && walk.MayFetchMore(); ++page) {
              const std::string text = c.pages.RequestText("http://127.0.0.1:" + std::to_string(port) + "/album/" +
                                                           albumAddress + "/" + std::to_string(page));
              walk.Accept("", text);
              // Only text closed by a newline becomes a picture; an empty answer adds none.
              for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
                sink.AddPhoto("", albumName, text.substr(at, end - at));
            }
          },
      .readsOwnPages = true,
  }};
  const fs::path folder = BenchFolder("sync");
  std::unique_ptr<Archive> archive = Archive::Open((folder / "archive.sqlite3").string(), nullptr);
  std::vector<moque::archive::PictureRecord> known;
  for (int album = 0; album < kAlbums; ++album)
    for (int i = 0; i < kPictures; ++i) {
      moque::archive::PictureRecord p;
      p.kind = "paged";
      // Must match the server's addresses exactly, or the pictures would not count as known.
      p.address = "http://pic.bench.emu/" + std::to_string(album) + "/" + std::to_string(i) + ".jpg";
      p.path = "/pictures/" + std::to_string(i) + ".jpg";
      known.push_back(std::move(p));
    }
  archive->RecordPictures(known);

  moque::MemoryWindow window;
  moque::AppState app(window, window);
  app.Sources = &kinds;
  int requests = 0;
  for (auto _ : state) {
    pageRequests = 0;
    for (int album = 0; album < kAlbums; ++album) {
      app.Photos.Clear();
      // Made anew for each album after the list is cleared. The 50 equals one page, so a first
      // page of known pictures is enough.
      app.EnoughRead = moque::KnownInARow(app, *archive, "paged", 50);
      moque::ReadAlbumPhotos(app, "paged", std::to_string(album), "album " + std::to_string(album));
      app.EnoughRead = nullptr;
    }
    requests = pageRequests.load();
  }
  // Stopping makes the listening call return; joining before that would wait forever, and
  // destroying an unjoined thread ends the program.
  server.stop();
  serving.join();
  fs::remove_all(folder);
  state.counters["albums"] = kAlbums;
  state.counters["page_requests"] = requests;
}
BENCHMARK(BM_SyncStopAfterKnown)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
