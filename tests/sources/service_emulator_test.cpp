// The emulator's own contract: dispatch by host, the request log, picture answers, the
// services file it prints, and the demo data set.
#include <gtest/gtest.h>
#include <httplib.h>

#include <latch>
#include <thread>

#include "service_emulator.h"
#include "state/service_config.h"
#include "support/temp_folder.h"

namespace moque::emulator {
namespace {

// Runs a real HTTP server on loopback and judges it both by its answers and by its own records.
// The fixture starts a fresh emulator for each test, so logged requests, added handlers, the
// picture delay and the concurrency maximum do not carry over. Get names the wanted service in the
// Host header, and the assertions compare the answer with what the emulator reports about itself.
// The demo test builds its own emulator because the data set is chosen in the constructor.
class Emulator : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test talks to a server that did not
  // start.
  void SetUp() override { ASSERT_TRUE(emulator.Start()); }
  httplib::Result Get(const std::string& host, const std::string& target) {
    // The connection goes to loopback whatever the host, so the .emu names need no DNS. One client
    // per call lets several threads use Get at once.
    httplib::Client client("127.0.0.1", emulator.Port());
    return client.Get(target.c_str(), {{"Host", host}});
  }
  ServiceEmulator emulator;
};

TEST_F(Emulator, AnyPicturePathGetsAFixedBodyWithItsLength) {
  emulator.SetPictureSize(50000);
  for (const char* target : {"/a/b.jpg", "/x/Y.JPEG?size=big", "/p.png", "/q.GIF", "/r.bmp"}) {
    auto result = Get("img3.photo.163.emu", target);
    ASSERT_TRUE(result) << target;
    EXPECT_EQ(result->status, 200) << target;
    EXPECT_EQ(result->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(result->get_header_value("Content-Length"), "50000");
    EXPECT_EQ(result->body, emulator.PictureBody(target)) << target;
  }
  // The body depends on the path only, and differs between paths.
  EXPECT_EQ(emulator.PictureBody("/a/b.jpg?x=1"), emulator.PictureBody("/a/b.jpg"));
  // Without this check, one constant body for all paths would satisfy the lines above.
  EXPECT_NE(emulator.PictureBody("/a/b.jpg"), emulator.PictureBody("/a/c.jpg"));
  EXPECT_EQ(emulator.PictureBody("/a/b.jpg").substr(0, 2), "\xFF\xD8");

  auto page = Get("nowhere.emu", "/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 404);
  EXPECT_FALSE(page->body.empty());
}

TEST_F(Emulator, LogsRequestsByHostWithoutPortAndLetsAddedHandlersGoFirst) {
  // A .jpg target would otherwise get a picture, so the body "hi" shows that this handler ran
  // first. Returning false leaves the request to the normal answers.
  emulator.AddHandler([](const SeenRequest& request, httplib::Response& response) {
    if (request.target != "/hello.jpg") return false;
    response.set_content("hi", "text/plain");
    return true;
  });
  auto result = Get("Home.51.EMU:8080", "/hello.jpg");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "hi");
  Get("home.51.emu", "/other/photo/");

  const std::vector<SeenRequest> requests = emulator.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].host, "home.51.emu");
  EXPECT_EQ(requests[0].target, "/hello.jpg");
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].headers.count("REMOTE_ADDR"), 0u);
  EXPECT_EQ(emulator.CountRequests("home.51.emu"), 2);
  EXPECT_EQ(emulator.CountRequests("home.51.emu", "/other/"), 1);
  emulator.ClearRequests();
  EXPECT_TRUE(emulator.Requests().empty());
}

TEST_F(Emulator, CountsPictureAnswersInFlight) {
  // The latch releases the four clients together and the delay holds their answers open, so all
  // four overlap. With instant answers one could end before the next began, and the maximum might
  // stay below 4.
  emulator.SetPictureDelayMs(800);
  std::latch start(4);
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i)
    clients.emplace_back([this, i, &start] {
      start.arrive_and_wait();
      Get("pic.emu", "/" + std::to_string(i) + ".jpg");
    });
  for (auto& client : clients) client.join();
  EXPECT_EQ(emulator.MaxConcurrentPictures(), 4);
  // An answer counts until the server has finished with it, which may be just after the
  // client has the body.
  for (int i = 0; i < 200 && emulator.MaxConcurrentPictures() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The maximum does not fall by itself, so each turn resets it and looks again. The loop gives
    // up after about 2 seconds (200 turns of 10 ms), leaving the last expectation to fail instead
    // of hanging.
    emulator.ResetPictureStats();
  }
  EXPECT_EQ(emulator.MaxConcurrentPictures(), 0);
}

TEST_F(Emulator, ServicesFileRoutesToTheEmulatorsHosts) {
  test::TempFolder folder;
  const std::string path = folder.File("services.ini");
  test::WriteWholeFile(path, emulator.ServicesFileText());
  std::string error;
  const ServiceConfig loaded = LoadServiceConfig(path, &error);
  EXPECT_EQ(error, "");
  const ServiceConfig expected = emulator.Services();
  EXPECT_EQ(expected.connectTo, "127.0.0.1:" + std::to_string(emulator.Port()));
  for (auto field : {&ServiceConfig::home51, &ServiceConfig::domain163, &ServiceConfig::callId163,
                     &ServiceConfig::yupooApiHost, &ServiceConfig::yupooApiKey, &ServiceConfig::yupooUserHost,
                     &ServiceConfig::yupooPicNumbered, &ServiceConfig::yupooPicPlain, &ServiceConfig::vipHost,
                     &ServiceConfig::vipAlbumHost, &ServiceConfig::googleHost, &ServiceConfig::baiduHost,
                     &ServiceConfig::sohuHost, &ServiceConfig::connectTo}) {
    EXPECT_EQ(loaded.*field, expected.*field);
    // Two empty strings would also compare equal, so a field absent from both sides needs this
    // second check.
    EXPECT_FALSE((loaded.*field).empty());
  }
  // Nothing the emulator names can reach a real service.
  for (auto host : {expected.home51, expected.domain163, expected.yupooApiHost, expected.vipHost, expected.sohuHost})
    EXPECT_EQ(host.substr(host.size() - 4), ".emu") << host;
}

TEST(EmulatorDemo, ServesItsPagesWithoutFixtureFiles) {
  ServiceEmulator emulator(DataSet::Demo);
  ASSERT_TRUE(emulator.Start());
  httplib::Client client("127.0.0.1", emulator.Port());
  auto page = client.Get("/demo/photo/", {{"Host", emulator.Services().home51}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("__data_file__"), std::string::npos);
  EXPECT_EQ(DemoUserNames().front(), "demo");
}

}  // namespace
}  // namespace moque::emulator
