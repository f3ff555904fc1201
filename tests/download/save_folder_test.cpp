// The checks before an album recorded earlier is downloaded into again: its drive mounted, its
// folder there and absolute, its owner's folder below it.
#include "download/save_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace moque::test {
namespace {

using download::CheckRecordedFolder;
using download::MountTables;
using download::StaysBelow;
using Problem = download::SaveFolderCheck::Problem;

TEST(SaveFolderTest, ARecordedFolderMustBeThereOnAMountedDriveWithItsFoldersBelowIt) {
  TempFolder temp;
  const std::string root = temp.Path().string();
  // The space in the drive's name is deliberate: mount tables separate their fields by spaces and
  // write one inside a path as \040.
  const std::string usb = root + "/usb drive", home = root + "/home";
  std::filesystem::create_directories(usb + "/photos");
  std::filesystem::create_directories(home + "/photos");
  const std::string escapedUsb = root + "/usb\\040drive";
  {
    // The inner block closes the stream, so that the table is written out before a check reads it.
    std::ofstream fstab(temp.File("fstab"));
    fstab << "# the system's drives\nUUID=1 / ext4 defaults 0 1\nUUID=2 " << escapedUsb
          << " ext4 noauto 0 2\nUUID=3 none swap sw 0 0\nUUID=4 " << root << "/auto ext4 x-systemd.automount 0 2\n";
    // The two mount tables differ only in the line for the usb drive.
    std::ofstream(temp.File("mounted")) << "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " << escapedUsb << " ext4 rw 0 0\n";
    std::ofstream(temp.File("unmounted")) << "/dev/sda1 / ext4 rw 0 0\n";
  }
  const MountTables mounted{temp.File("fstab"), temp.File("mounted")};
  const MountTables unmounted{temp.File("fstab"), temp.File("unmounted")};
  struct Case {
    // The path is what the check reports with its problem: the mount point for Unmounted, the save
    // folder for Missing and NotAbsolute, the resolved album folder for Outside. For example,
    // home/photos with "../../x" climbs past photos and home and ends in root/x/album/.
    std::string saveFolder, userFolder;
    MountTables tables;
    Problem problem;
    std::string path;
  } cases[] = {
      {usb + "/photos", "owner", mounted, Problem::None, ""},
      {usb + "/photos", "owner", unmounted, Problem::Unmounted, usb},
      {usb, "owner", unmounted, Problem::Unmounted, usb},
      {home + "/photos", "owner", unmounted, Problem::None, ""},
      {home + "/photos/", "a/b", unmounted, Problem::None, ""},
      {home + "/gone", "owner", unmounted, Problem::Missing, home + "/gone"},
      {"photos", "owner", unmounted, Problem::NotAbsolute, "photos"},
      {"", "owner", unmounted, Problem::NotAbsolute, ""},
      {home + "/photos", "../../x", unmounted, Problem::Outside, root + "/x/album/"},
      {home + "/photos", "a/../../x", unmounted, Problem::Outside, home + "/x/album/"},
      {home + "/photos", "..", unmounted, Problem::None, ""},  // a folder named "_.."
  };
  for (const Case& c : cases) {
    // The usb folders exist on disk in every case, so Unmounted can only come from comparing the
    // tables, not from a missing folder.
    const download::SaveFolderCheck check = CheckRecordedFolder(c.saveFolder, c.userFolder, c.tables);
    EXPECT_EQ(check.problem, c.problem) << c.saveFolder << " / " << c.userFolder;
    EXPECT_EQ(check.path, c.path) << c.saveFolder << " / " << c.userFolder;
  }
  // Paths are compared by whole folder names after ".." is resolved. The folder itself counts as
  // below, with or without a trailing slash; /a/bc merely begins with the same letters, and
  // /a/b/../c is really /a/c.
  EXPECT_TRUE(StaysBelow("/a/b", "/a/b/c/../d"));
  EXPECT_TRUE(StaysBelow("/a/b/", "/a/b"));
  EXPECT_FALSE(StaysBelow("/a/b", "/a/bc"));
  EXPECT_FALSE(StaysBelow("/a/b", "/a/b/../c"));
}

}  // namespace
}  // namespace moque::test
