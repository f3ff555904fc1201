// Pictures over HTTPS: verified against the bundle named by CURL_CA_BUNDLE or SSL_CERT_FILE
// (else the system store), kept connections included; a certificate that fails gives no file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "download/picture_server.h"
#include "http/http_client.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

const std::string kCertificate = std::string(MOQUE_FIXTURE_DIR) + "/tls/test_cert.pem";
const std::string kKey = std::string(MOQUE_FIXTURE_DIR) + "/tls/test_key.pem";

class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearBundles(); }
  void TearDown() override { ClearBundles(); }
  static void ClearBundles() {
    ::unsetenv("CURL_CA_BUNDLE");
    ::unsetenv("SSL_CERT_FILE");
  }

  test::PictureServer server{kCertificate, kKey};
  test::TempFolder folder;
};

TEST_F(HttpsTest, TheBundleDecidesWhetherAPictureIsSaved) {
  const std::string missing = folder.File("no-such-bundle.pem");
  const std::string other = folder.File("other.pem");
  test::WriteWholeFile(other, "");  // a bundle without the test certificate
  struct Case {
    const char* name;
    std::string curlBundle;   // CURL_CA_BUNDLE, "" = unset
    std::string sslCertFile;  // SSL_CERT_FILE, "" = unset
    bool saved;
  };
  const Case cases[] = {
      {"system store only", "", "", false},
      {"SSL_CERT_FILE", "", kCertificate, true},
      {"CURL_CA_BUNDLE", kCertificate, "", true},
      {"CURL_CA_BUNDLE before SSL_CERT_FILE", other, kCertificate, false},
      {"missing bundle", "", missing, false},
      {"SSL_CERT_FILE again, after failures", "", kCertificate, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearBundles();
    if (!c.curlBundle.empty()) ::setenv("CURL_CA_BUNDLE", c.curlBundle.c_str(), 1);
    if (!c.sslCertFile.empty()) ::setenv("SSL_CERT_FILE", c.sslCertFile.c_str(), 1);
    const std::string file = folder.File("p" + std::to_string(++n) + ".jpg");
    TransferOutcome outcome;
    const int32_t announced = DownloadFile(server.Url("/a.jpg"), file, 0, nullptr, std::nullopt, &outcome);
    if (c.saved) {
      EXPECT_EQ(announced, 2000);
      EXPECT_TRUE(outcome.completed);
      EXPECT_EQ(test::ReadWholeFile(file), server.BodyOf("/a.jpg"));
    } else {
      // A connection or session of a trusting call is never lent to a call that would not trust it.
      EXPECT_EQ(announced, -1);
      EXPECT_EQ(outcome.httpStatus, 0);
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
}

TEST_F(HttpsTest, ManyPicturesGoOverOneConnection) {
  ::setenv("SSL_CERT_FILE", kCertificate.c_str(), 1);
  for (int i = 0; i < 15; ++i) {
    const std::string path = "/" + std::to_string(i) + ".jpg";
    TransferOutcome outcome;
    EXPECT_EQ(DownloadFile(server.Url(path), folder.File("p.jpg"), 0, nullptr, std::nullopt, &outcome), 2000);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(test::ReadWholeFile(folder.File("p.jpg")), server.BodyOf(path));
  }
  EXPECT_EQ(server.ConnectionCount(), 1);
}

}  // namespace
}  // namespace moque
