#include "download/save_folder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "download/internal/picture_names.h"
#include "text/text_ops.h"

namespace moque::download {
namespace {

namespace fs = std::filesystem;

// The mount tables write a space, a tab, a new line and a backslash as octal escapes (\040).
std::string Unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field.find_first_not_of("01234567", i + 1) >= i + 4) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
      continue;
    }
    out += field[i];
  }
  return out;
}

// The second field of every line of a mount table: the mount points.
std::vector<std::string> MountPoints(const std::string& table, bool skipUnmountable) {
  std::vector<std::string> points;
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point, type, options;
    if (!(fields >> device >> point) || device.empty() || device[0] == '#') continue;
    fields >> type >> options;
    if (skipUnmountable && (type == "swap" || point == "none" || point.empty() || point[0] != '/')) continue;
    // A drive mounted only on demand (systemd's automount) is mounted when its folder is used.
    if (skipUnmountable && options.find("x-systemd.automount") != std::string::npos) continue;
    points.push_back(fs::path(Unescaped(point)).lexically_normal().string());
  }
  return points;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

bool StaysBelow(const std::string& folder, const std::string& path) {
  const std::string base = WithSlash(fs::path(folder).lexically_normal().string());
  const std::string inner = WithSlash(fs::path(path).lexically_normal().string());
  return inner.compare(0, base.size(), base) == 0;
}

std::string AbsoluteSaveFolder(const std::string& folder) {
  if (folder.empty()) return folder;
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  if (error) return folder;
  std::string text = absolute.lexically_normal().string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

SaveFolderCheck CheckRecordedFolder(const std::string& saveFolder, const std::string& userFolder,
                                    const MountTables& tables) {
  using Problem = SaveFolderCheck::Problem;
  if (saveFolder.empty() || saveFolder[0] != '/') return {Problem::NotAbsolute, saveFolder};
  const std::string folder = fs::path(saveFolder).lexically_normal().string();
  // The deepest mount point the system knows of for the folder's drive must be mounted: an
  // unmounted drive leaves its mount point as an empty folder of the root file system.
  std::string drive;
  for (const std::string& point : MountPoints(tables.fstab, true))
    if (point != "/" && StaysBelow(point, folder) && point.size() > drive.size()) drive = point;
  if (!drive.empty()) {
    bool mounted = false;
    for (const std::string& point : MountPoints(tables.mounts, false)) mounted = mounted || point == drive;
    if (!mounted) return {Problem::Unmounted, drive};
  }
  std::error_code error;
  if (!fs::is_directory(folder, error)) return {Problem::Missing, saveFolder};
  // The album's own name is cleaned of separators when its rows are read; the owner's folder
  // comes from the archive as it was written there.
  const std::string pictures = folder + GbkToUtf8(PictureDirectory("", userFolder, "album"));
  if (!StaysBelow(folder, pictures)) return {Problem::Outside, fs::path(pictures).lexically_normal().string()};
  return {};
}

}  // namespace moque::download
