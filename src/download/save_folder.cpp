// The save folder a run or a single download writes below: made if missing, and refused
// before anything is fetched when it cannot be made or written.
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "state/app_state.h"
#include "download/engine_internal.h"
#include "text/text_ops.h"

namespace moque::download {

FailureReason PrepareSaveFolder(const std::string& gbkFolder) {
  const std::string folder = GbkToUtf8(gbkFolder);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return FailureReason::FromErrno(error.value());
  if (!std::filesystem::is_directory(folder, error)) return FailureReason::FromErrno(ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return FailureReason::FromErrno(errno);
  return {};
}

bool SaveFolderUsable(AppState& state, const std::string& gbkFolder) {
  if (!PrepareSaveFolder(gbkFolder).Failed()) return true;
  LogLine(state, "无法创建或写入保存位置：" + gbkFolder);
  return false;
}

}  // namespace moque::download
