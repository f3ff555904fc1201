#include "export/link_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/app_state.h"
#include "app/settings.h"
#include "text/text_ops.h"

namespace moque {

std::string LinksFileText(const std::vector<std::string>& addresses) {
  std::string text;
  for (const std::string& address : addresses) {
    text += address;
    text += "\r\n";
  }
  return text;
}

bool WriteWholeFile(const std::string& fsPath, const std::string& bytes) {
  if (fsPath.empty()) return false;
  const int fd = ::open(fsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A full disk may only show at close.
  if (::close(fd) != 0) ok = false;
  return ok;
}

ExportResult ExportLinksWithResult(AppState& state) {
  ExportResult result;
  // The rows present now; a reading that starts meanwhile does not change what is written.
  const std::vector<std::string> addresses = state.Photos.Addresses();
  if (addresses.empty()) return result;
  const std::string text = LinksFileText(addresses);

  const std::string chosen = state.Port.ChooseSaveFile("请输入保存文件名", "文本文件(*.txt)", "txt",
                                                       Utf8ToGbk(DialogStartFolder()));
  if (chosen.empty()) {
    result.status = ExportStatus::Cancelled;
    return result;
  }
  result.path = GbkToUtf8(chosen);
  if (WriteWholeFile(result.path, text)) {
    result.status = ExportStatus::Written;
    result.lines = static_cast<int>(addresses.size());
    LogLine(state, "保存成功...");
  } else {
    result.status = ExportStatus::WriteFailed;
    LogLine(state, "保存失败...");
  }
  return result;
}

void ExportLinks(AppState& state) { ExportLinksWithResult(state); }

}  // namespace moque
