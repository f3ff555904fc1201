// Two runs into one folder, and the reason each failed picture carries.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <thread>

#include "engine_fixture.h"

namespace moque::test {
namespace {

using Kind = PictureServer::Kind;

// A port on 127.0.0.1 where nothing listens.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed sin_port asks the system for any free port, so the test does not depend on a fixed
  // number.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // getsockname takes the buffer size in and gives the used size back, so it must be set before
  // the call. The call overwrites the address with the port that bind picked.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The port is stored in network byte order and has to be turned round before it goes into a URL.
  return ntohs(address.sin_port);
}

class RunsAndReasonsTest : public EngineTest {};

// Another process (a second window, a script) saving into the same album folder is a second
// state here: neither may replace a picture the other saved.
TEST_F(RunsAndReasonsTest, TwoRunsIntoOneFolderNeverReplaceEachOthersPictures) {
  // Policy 0 renames, so both pictures are saved; policy 2 skips, so one is saved and the other
  // gives way. The file list is in sorted order: "-" comes before ".", which puts 00001-0001.jpg
  // ahead of 00001.jpg.
  struct Case {
    int policy;
    std::vector<std::string> files;
    int saved, skipped;
  } cases[] = {{0, {"00001-0001.jpg", "00001.jpg"}, 2, 0}, {2, {"00001.jpg"}, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    // Files left from the rename case would make both runs skip in the next one, and it expects
    // one saved picture.
    std::filesystem::remove_all(temp.Path() / "abc");
    // Both pictures are in transfer before either is saved.
    server.SetDefault({20000, {{Kind::Normal, 400}}});
    // The second run has its own port, state and engine, but the same user and save folder. The
    // two therefore meet only on disk, where both aim at abc/Trip/00001.jpg.
    RecordingPort otherPort;
    otherPort.FillFormItems();
    AppState other{otherPort, otherPort};
    download::DownloadEngine otherEngine;
    WindowDownloads otherDownloads{other, otherEngine};
    other.CurrentUser.Set("abc");
    otherPort.SetText(Control::编辑框_目录, temp.Path().string());
    std::mutex mutex;
    std::vector<PictureOutcome> outcomes;
    // Both runs report here from their own threads, hence the lock around the shared vector.
    auto record = [&](const PictureOutcome& outcome) {
      std::lock_guard lock(mutex);
      outcomes.push_back(outcome);
    };
    for (WindowDownloads* d : {&downloads, &otherDownloads}) {
      d->State.Photos.Clear();
      d->State.Form.SetNameMode(NameMode::Sequence);
      d->State.Form.SetDuplicatePolicy(DuplicatePolicyFromIndex(c.policy));
      d->PictureObserver = record;
    }
    // The two addresses have different bodies, so a file overwritten by the other run would show
    // up in the content check below.
    AddPhotoRow(state, "a", "Trip", server.Url("/one.jpg"));
    AddPhotoRow(other, "b", "Trip", server.Url("/two.jpg"));
    std::thread first([&] { SavePicture(0); });
    // The fixture's SavePicture works for the first run; the second hands its row to its own
    // engine directly, with the options read from its own form.
    std::thread second([&] {
      const PhotoRow picture = other.Photos.Row(0).value_or(PhotoRow{});
      otherEngine.SavePicture({0, picture.album, picture.title, picture.address, picture.referer},
                              RunOptionsOfForm(other));
    });
    // With both threads joined, outcomes can be read below without the lock.
    first.join();
    second.join();

    EXPECT_EQ(AlbumFiles(), c.files);
    int saved = 0, skipped = 0;
    for (const PictureOutcome& outcome : outcomes) {
      if (outcome.status == PictureOutcome::Status::Skipped) ++skipped;
      if (outcome.status != PictureOutcome::Status::Saved) continue;
      ++saved;
      // What was reported saved is still there, whole.
      const std::string path = outcome.address == server.Url("/one.jpg") ? "/one.jpg" : "/two.jpg";
      // Which run gets the plain name is a matter of timing, so the expected body is chosen by the
      // outcome's address and not by its file name.
      EXPECT_EQ(ReadWholeFile(outcome.path), server.BodyOf(path)) << outcome.path;
    }
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(skipped, c.skipped);
    // The second engine and state are locals of this loop round, so their work has to end before
    // they go out of scope.
    otherEngine.Stop();
    other.WaitWorkersIdle(30000);
  }
}

TEST_F(RunsAndReasonsTest, EachFailedPictureCarriesItsReason) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/p/0.jpg";
  // An HTTPS host whose certificate no bundle in use vouches for.
  const std::string fixtures = MOQUE_FIXTURE_DIR;
  PictureServer untrusted{fixtures + "/tls/test_cert.pem", fixtures + "/tls/test_key.pem"};
  const char* bundles[] = {"CURL_CA_BUNDLE", "SSL_CERT_FILE"};
  // Either variable could name a bundle that accepts the test certificate, and that case would
  // then not fail.
  for (const char* name : bundles) ::unsetenv(name);
  struct Case {
    const char* name;
    // Called after the album folder is cleared, so that a case can lay its own files there before
    // the picture is saved.
    std::function<std::string()> prepare;  // gives the address
    FailureReason::Kind kind;
    std::string text;
    int requests;  // to the picture server
  } cases[] = {
      {"not found",
       [&] {
         // The single NotFound step repeats for every request, so the expected count of 3 is the
         // number of attempts made before the picture is given up.
         server.SetRule("/nf.jpg", {2000, {{Kind::NotFound}}});
         return server.Url("/nf.jpg");
       },
       FailureReason::Kind::HttpStatus, "HTTP status 404", 3},
      {"refused", [&] { return refused; }, FailureReason::Kind::ConnectionRefused, "connection refused", 0},
      {"untrusted certificate", [&] { return untrusted.Url("/c.jpg"); }, FailureReason::Kind::Certificate,
       "certificate not accepted", 0},
      // A file where the album folder must go: no attempt can cure that, none is made.
      {"folder is a file",
       [&] {
         std::filesystem::create_directories(temp.Path() / "abc");
         WriteWholeFile((temp.Path() / "abc" / "Trip").string(), "x");
         return server.Url("/f.jpg");
       },
       FailureReason::Kind::NotWritable, "not a folder", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(temp.Path() / "abc");
    state.Photos.Clear();
    const std::string address = c.prepare();
    AddPhotoRow(state, "t", "Trip", address);
    // The server's total runs on through the cases: after "not found" it stands at 3, so only the
    // difference belongs to the current one.
    const int before = server.TotalRequests();
    SavePicture(0);
    EXPECT_EQ(Status(0), "X");
    ASSERT_FALSE(Outcomes().empty());
    // Outcomes pile up over the cases as well; the last one is from the picture just saved.
    const PictureOutcome outcome = Outcomes().back();
    EXPECT_EQ(outcome.status, PictureOutcome::Status::Failed);
    EXPECT_EQ(outcome.reason.kind, c.kind);
    EXPECT_EQ(outcome.reason.Text(), c.text);
    EXPECT_EQ(server.TotalRequests() - before, c.requests);
    EXPECT_EQ(untrusted.TotalRequests(), 0);  // no request crossed an unverified connection
    EXPECT_TRUE(AlbumFiles().empty());
  }
}

TEST_F(RunsAndReasonsTest, ASaveFolderThatCannotBeMadeIsRefusedBeforeTheRun) {
  // A regular file stands where a parent folder is needed, so "file/below" cannot be created.
  WriteWholeFile((temp.Path() / "file").string(), "x");
  const std::string folder = (temp.Path() / "file" / "below").string();
  port.SetText(Control::编辑框_目录, folder);
  AddPictures(1);
  EXPECT_FALSE(StartDownload(downloads));
  const std::vector<std::string> lines = port.LogLines();
  ASSERT_FALSE(lines.empty());
  // The last log line has to name the refused folder, so that the user can see which path to
  // change.
  EXPECT_NE(lines.back().find(folder), std::string::npos) << lines.back();
  EXPECT_EQ(server.TotalRequests(), 0);
}

}  // namespace
}  // namespace moque::test
