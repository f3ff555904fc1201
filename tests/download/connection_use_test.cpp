// A download run keeps its connections: no more connections than tasks to one host, over
// HTTP and HTTPS, and a host that closes every connection still gives every picture.
#include <stdlib.h>

#include "engine_fixture.h"
#include "app/list_reading.h"
#include "support/raw_server.h"

namespace moque::test {
namespace {

const std::string kCertificate = std::string(MOQUE_FIXTURE_DIR) + "/tls/test_cert.pem";
const std::string kKey = std::string(MOQUE_FIXTURE_DIR) + "/tls/test_key.pem";

class ConnectionUseTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ClearBundles();
  }
  void TearDown() override {
    EngineTest::TearDown();
    ClearBundles();
  }
  static void ClearBundles() {
    ::unsetenv("CURL_CA_BUNDLE");
    ::unsetenv("SSL_CERT_FILE");
  }

  // Rows "<base>/<i>.jpg"; runs them with five tasks and waits for the end.
  void RunPictures(const std::function<std::string(int)>& address, int count) {
    for (int i = 0; i < count; ++i) AddPhotoRow(state, "t" + std::to_string(i), "Trip", address(i));
    ASSERT_TRUE(StartDownload(downloads));
    ASSERT_EQ(WaitForEnds(1, 60000).size(), 1u);
    ASSERT_TRUE(WaitIdle());
  }
  static std::string Name(int row) {
    const std::string digits = "0000" + std::to_string(row + 1);
    return digits.substr(digits.size() - 5) + ".jpg";
  }
};

TEST_F(ConnectionUseTest, ARunOpensNoMoreConnectionsThanTasks) {
  RunPictures([&](int i) { return server.Url("/p/" + std::to_string(i) + ".jpg"); }, 60);
  EXPECT_EQ(Statuses(), std::vector<std::string>(60, "√"));
  EXPECT_EQ(server.TotalRequests(), 60);
  EXPECT_LE(server.ConnectionCount(), 5);
  EXPECT_EQ(ReadWholeFile(AlbumFile("00060.jpg")), server.BodyOf("/p/59.jpg"));
}

TEST_F(ConnectionUseTest, OverHttpsATrustedCertificateSavesOverKeptConnections) {
  PictureServer secure(kCertificate, kKey);
  ::setenv("SSL_CERT_FILE", kCertificate.c_str(), 1);
  RunPictures([&](int i) { return secure.Url("/s/" + std::to_string(i) + ".jpg"); }, 30);
  EXPECT_EQ(Statuses(), std::vector<std::string>(30, "√"));
  EXPECT_EQ(secure.TotalRequests(), 30);
  EXPECT_LE(secure.ConnectionCount(), 5);
  for (int i = 0; i < 30; ++i)
    EXPECT_TRUE(ReadWholeFile(AlbumFile(Name(i))) == secure.BodyOf("/s/" + std::to_string(i) + ".jpg")) << i;
}

TEST_F(ConnectionUseTest, APictureWhoseCertificateFailsIsFailedWithNoFile) {
  PictureServer secure(kCertificate, kKey);  // signed by nobody the system store knows
  RunPictures([&](int i) { return secure.Url("/s/" + std::to_string(i) + ".jpg"); }, 4);
  EXPECT_EQ(Statuses(), std::vector<std::string>(4, "X"));
  EXPECT_EQ(secure.TotalRequests(), 0);
  EXPECT_TRUE(AlbumFiles().empty());
  const std::vector<PictureOutcome> outcomes = Outcomes();
  ASSERT_EQ(outcomes.size(), 4u);
  for (const PictureOutcome& outcome : outcomes) EXPECT_EQ(outcome.status, PictureOutcome::Status::Failed);
}

TEST_F(ConnectionUseTest, AHostClosingEveryConnectionStillGivesEveryPicture) {
  // Its answers do not announce the close, so every kept connection turns out dead later.
  RawServer closing([](const RawRequest&) { return Answer(std::string(3000, 'c')); });
  RunPictures([&](int i) { return closing.Base() + "/c/" + std::to_string(i) + ".jpg"; }, 40);
  EXPECT_EQ(Statuses(), std::vector<std::string>(40, "√"));
  EXPECT_EQ(closing.RequestCount(), 40);  // not one attempt failed
  EXPECT_EQ(closing.ConnectionCount(), 40);
  EXPECT_EQ(AlbumFiles().size(), 40u);
}

}  // namespace
}  // namespace moque::test
