// Settings and services files that are not what they should be: the program starts with
// its defaults, nothing crashes, and the file is left as it was found. Run by root, the tests
// run as an unprivileged user, for whom an unreadable file is unreadable.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "state/app_state.h"
#include "app/settings.h"
#include "app/startup.h"
#include "sources/source_table.h"
#include "state/service_config.h"
#include "state/memory_window.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

// The same bytes on each run, so a failure can be repeated. i * 7919 alone would repeat every 256
// bytes; adding i / 13 shifts the pattern. For example, i = 1 gives 7919 & 0xFF = 0xEF, and i = 13
// gives 102948 & 0xFF = 0x24.
std::string Garbage(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>((i * 7919 + i / 13) & 0xFF));
  return bytes;
}

// One kind of bad file. make expects nothing at path yet. checkKept may be null for the services
// test, which tests it before the call; the settings test calls it unconditionally, so entries in
// BadFiles() must have one.
struct BadFile {
  const char* what;
  std::function<void(const std::string& path)> make;
  std::function<void(const std::string& path)> checkKept;  // after a start and a change
};

std::vector<BadFile> BadFiles() {
  // The lambdas below copy this string, because they are called after this function has returned.
  const std::string garbage = Garbage(70000);
  return {
      {"binary garbage", [=](const std::string& p) { WriteWholeFile(p, garbage); },
       // The greeting and the change are added; nothing of the file is lost.
       [=](const std::string& p) { EXPECT_EQ(ReadWholeFile(p).substr(0, garbage.size()), garbage); }},
      {"50 MB",
       [](const std::string& p) {
         WriteWholeFile(p, "[pelk]\r\nrwshu=9\r\ncm2=2\r\n");
         // Growing the file by truncate fills it with zero bytes up to 52,428,800 without writing
         // them out. The readable settings stay in the first 24 bytes, which the check compares.
         ASSERT_EQ(truncate(p.c_str(), 50 << 20), 0);
       },
       [](const std::string& p) {
         EXPECT_EQ(std::filesystem::file_size(p), 50u << 20);
         EXPECT_EQ(ReadWholeFile(p).substr(0, 24), "[pelk]\r\nrwshu=9\r\ncm2=2\r\n");
       }},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       [](const std::string& p) { EXPECT_TRUE(std::filesystem::is_directory(p)); }},
      {"a pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       [](const std::string& p) { EXPECT_TRUE(std::filesystem::is_fifo(p)); }},
      {"a link to itself", [](const std::string& p) { std::filesystem::create_symlink(p, p); },
       [](const std::string& p) { EXPECT_TRUE(std::filesystem::is_symlink(p)); }},
      {"unreadable",
       [](const std::string& p) {
         WriteWholeFile(p, "[pelk]\r\nrwshu=9\r\n");
         chmod(p.c_str(), 0);
       },
       [](const std::string& p) {
         // The mode is given back first, as the check reads the file as the same user who was
         // locked out.
         chmod(p.c_str(), 0600);
         EXPECT_EQ(ReadWholeFile(p), "[pelk]\r\nrwshu=9\r\n");
       }},
  };
}

// Each bad file gets a fresh folder, window and state, so nothing carries over from one kind to
// the next. The path is handed over through MOQUE_CONFIG, which must be set before StartUpCore
// runs.
TEST(BadSettingsFile, StartsWithTheDefaultsAndKeepsTheFile) {
  if (test::RanAsUnprivilegedHelper()) return;
  for (const BadFile& bad : BadFiles()) {
    test::TempFolder folder;
    const std::string path = folder.File("config.ini");
    bad.make(path);
    setenv("MOQUE_CONFIG", path.c_str(), 1);
    MemoryWindow port;
    port.FillFormItems();
    AppState state(port, port);
    StartUpCore(state);
    unsetenv("MOQUE_CONFIG");

    // A file that cannot be used still remains the settings path; the program does not move to
    // another one.
    EXPECT_EQ(state.ConfigPath.Get(), path) << bad.what;
    EXPECT_EQ(port.GetText(Control::编辑框_目录), "") << bad.what;
    // This holds even for the kinds that contain well-formed settings, such as the 50 MB file.
    EXPECT_EQ(port.GetText(Control::编辑框_任务数), "5") << bad.what;
    EXPECT_EQ(port.GetSelectedIndex(Control::组合框_图片名), 0) << bad.what;
    EXPECT_EQ(port.GetSelectedIndex(Control::组合框_下载), 0) << bad.what;
    EXPECT_EQ(port.ItemCount(Control::组合框_用户名), 0) << bad.what;
    EXPECT_EQ(port.ItemCount(Control::组合框_相册类型), static_cast<int>(BuiltInSources().size())) << bad.what;
    EXPECT_EQ(port.GetSelectedIndex(Control::组合框_相册类型), 0) << bad.what;

    port.SetText(Control::编辑框_任务数, "7");
    OnTaskCountChanged(state);  // a change is stored where it can be, and lost otherwise
    // This comes last because the check for the unreadable file changes its mode.
    bad.checkKept(path);
  }
}

// Loading a bad services file must both fill in the error and return the default values, and the
// file must be unchanged after the load.
TEST(BadServicesFile, GivesTheDefaultsWithAMessage) {
  if (test::RanAsUnprivilegedHelper()) return;
  const ServiceConfig defaults = ServiceConfig::Defaults();
  std::vector<BadFile> bad = BadFiles();
  bad.push_back({"2 MB of settings", [](const std::string& p) {
                   // The home line is well formed and the rest is comments, added until the text
                   // reaches 2,097,152 bytes. Finding the default home afterwards shows that
                   // nothing was taken from a file this big.
                   std::string big = "[51]\nhome = big.test\n";
                   while (big.size() < (2u << 20)) big += "; a comment line of no use to anyone\n";
                   WriteWholeFile(p, big);
                 },
                 nullptr});
  // The home line under the broken header must not take effect either.
  bad.push_back({"a section without its bracket", [](const std::string& p) { WriteWholeFile(p, "[51\nhome = x.test\n"); },
                 nullptr});
  for (const BadFile& file : bad) {
    test::TempFolder folder;
    const std::string path = folder.File("services.ini");
    file.make(path);
    // A new string for each file, so a message left by the previous one cannot satisfy the check.
    std::string error;
    const ServiceConfig config = LoadServiceConfig(path, &error);
    EXPECT_FALSE(error.empty()) << file.what;
    EXPECT_EQ(config.home51, defaults.home51) << file.what;
    EXPECT_EQ(config.connectTo, "") << file.what;
    if (file.checkKept) file.checkKept(path);
  }
}

}  // namespace
}  // namespace moque
