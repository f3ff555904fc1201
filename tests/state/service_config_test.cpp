/*
 * Tests how the host names and keys of the picture services are loaded. Loading starts from
 * built-in defaults, and an INI file replaces the entries it names. A file that cannot be read or
 * parsed gives a message and leaves the defaults in force. The last test finds the file through an
 * environment variable and applies the result to the HTTP layer; both outlive a single test, so it
 * puts them back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "http/http_client.h"
#include "state/service_config.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

// The path is only a name at first; a test that needs the file writes it.
class ServiceConfigTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  std::string path = folder.File("services.ini");
};

TEST_F(ServiceConfigTest, DefaultsAreTheServicesOwnHosts) {
  ServiceConfig c = ServiceConfig::Defaults();
  EXPECT_EQ(c.yupooApiKey, "9daa4a16877e39afd7385ea74e37aa1b");
  EXPECT_EQ(c.callId163, "9_r_d_6_Kt_58");
  EXPECT_EQ(c.home51, "photo.51.com");
  EXPECT_EQ(c.domain163, "photo.163.com");
  EXPECT_EQ(c.yupooApiHost, "www.yupoo.com");
  EXPECT_EQ(c.yupooUserHost, "yupoo.com");
  EXPECT_EQ(c.vipHost, "v.yupoo.com");
  EXPECT_EQ(c.googleHost, "picasaweb.google.com");
  EXPECT_EQ(c.connectTo, "");
  // These hosts are only required to be set, so their values can change without touching this
  // test.
  for (const std::string* host : {&c.yupooPicNumbered, &c.yupooPicPlain, &c.vipAlbumHost, &c.baiduHost, &c.sohuHost})
    EXPECT_FALSE(host->empty());
}

TEST_F(ServiceConfigTest, FileValuesReplaceTheDefaultsAndUnknownKeysAreIgnored) {
  // The text mixes what a hand-edited file may hold: a byte order mark, both kinds of line end, a
  // comment, blanks around the equals sign, an unknown key and an unknown section. None of it may
  // cause an error.
  test::WriteWholeFile(path,
                       "\xEF\xBB\xBF; emulator hosts\r\n"
                       "[51]\r\n"
                       "home = p51.test\r\n"
                       "colour = blue\r\n"
                       "[163]\n"
                       "domain=p163.test\n"
                       "call_id =  id-1  \n"
                       "\n"
                       "[yupoo]\n"
                       "api_host = api.yupoo.test\n"
                       "api_key = 0123456789abcdef0123456789abcdef\n"
                       "user_host = yupoo.test\n"
                       "pic_numbered = pic.test\n"
                       "pic_plain = photo.test\n"
                       "[VIPyupoo]\n"
                       "host = vip.test\n"
                       "album_host = album.vip.test\n"
                       "[google]\n"
                       "host = g.test\n"
                       "[baidu]\n"
                       "host = b.test\n"
                       "[sohu]\n"
                       "host =\n"
                       "[unknown]\n"
                       "host = nowhere\n"
                       "[network]\n"
                       "connect_to = 127.0.0.1:8080\n");
  // Filled beforehand to show that a successful load empties the message.
  std::string error = "stale";
  ServiceConfig c = LoadServiceConfig(path, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(c.home51, "p51.test");
  EXPECT_EQ(c.domain163, "p163.test");
  EXPECT_EQ(c.callId163, "id-1");
  EXPECT_EQ(c.yupooApiHost, "api.yupoo.test");
  EXPECT_EQ(c.yupooApiKey, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(c.yupooUserHost, "yupoo.test");
  EXPECT_EQ(c.yupooPicNumbered, "pic.test");
  EXPECT_EQ(c.yupooPicPlain, "photo.test");
  EXPECT_EQ(c.vipHost, "vip.test");
  EXPECT_EQ(c.vipAlbumHost, "album.vip.test");
  EXPECT_EQ(c.googleHost, "g.test");
  EXPECT_EQ(c.baiduHost, "b.test");
  EXPECT_EQ(c.sohuHost, ServiceConfig::Defaults().sohuHost);  // an empty value keeps the default
  EXPECT_EQ(c.connectTo, "127.0.0.1:8080");
}

TEST_F(ServiceConfigTest, UnreadableOrMalformedFilesGiveAMessageAndTheDefaults) {
  std::string dir = folder.File("dir.ini");
  std::filesystem::create_directory(dir);
  std::string garbage = folder.File("garbage.ini");
  // The explicit length keeps the zero bytes; without it the string would end at the first one.
  test::WriteWholeFile(garbage, std::string("\x00\x01\xFF[51]\x00home", 10));
  std::string noEquals = folder.File("no-equals.ini");
  test::WriteWholeFile(noEquals, "[51]\nhome = early.test\nhome early.test\n");
  std::string noSection = folder.File("no-section.ini");
  // A key ahead of the first section header is an error too.
  test::WriteWholeFile(noSection, "home = early.test\n");

  for (const std::string& file : {folder.File("missing.ini"), dir, garbage, noEquals, noSection}) {
    std::string error;
    ServiceConfig c = LoadServiceConfig(file, &error);
    EXPECT_FALSE(error.empty()) << file;
    EXPECT_EQ(c.home51, "photo.51.com") << file;
  }
  std::string error;
  LoadServiceConfig(noEquals, &error);
  EXPECT_NE(error.find("3"), std::string::npos) << "names the line";
}

TEST_F(ServiceConfigTest, EnvironmentNamesTheFileAndConnectToRoutesTheHttpLayer) {
  test::WriteWholeFile(path, "[google]\nhost = env.test\n[network]\nconnect_to = 127.0.0.1:9\n");
  setenv("MOQUE_SERVICES", path.c_str(), 1);
  std::string error;
  ServiceConfig c = LoadServiceConfigFromEnvironment(&error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(c.googleHost, "env.test");

  // The route belongs to the whole process, so the old value is kept and set again before other
  // tests make requests.
  std::string before = ConnectTo();
  ApplyServiceConfig(c);
  EXPECT_EQ(ConnectTo(), "127.0.0.1:9");
  SetConnectTo(before);

  // A named file that is missing is reported, not silently passed over, and the defaults are
  // returned with the message.
  setenv("MOQUE_SERVICES", folder.File("missing.ini").c_str(), 1);
  c = LoadServiceConfigFromEnvironment(&error);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(c.googleHost, "picasaweb.google.com");
  // Later tests in the same process would otherwise inherit the variable.
  unsetenv("MOQUE_SERVICES");
}

}  // namespace
}  // namespace moque
