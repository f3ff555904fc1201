// Exporting the picture addresses to a text file, and handing them to the download manager.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace moque {

struct AppState;

void ExportLinks(AppState& state);    // 按钮_导出
void SendToThunder(AppState& state);  // 按钮_迅雷

// The same two operations with an outcome a caller can test (the command line).
enum class ExportStatus { NothingToExport, Cancelled, Written, WriteFailed };
struct ExportResult {
  ExportStatus status = ExportStatus::NothingToExport;
  int lines = 0;     // addresses in the file (when written)
  std::string path;  // the chosen file, file-system form
};
ExportResult ExportLinksWithResult(AppState& state);

// The export file's bytes: every address followed by CR LF.
std::string LinksFileText(const std::vector<std::string>& addresses);
// Creates or replaces the file; false when it could not be written completely.
bool WriteWholeFile(const std::string& fsPath, const std::string& bytes);

enum class HandOffStatus { NothingToSend, Unreachable, Sent };
struct HandOffResult {
  HandOffStatus status = HandOffStatus::NothingToSend;
  int pictures = 0;  // tasks offered
  int accepted = 0;  // tasks the download manager took (a download id came back)
};
struct HandOffOptions {
  std::optional<std::string> endpoint;  // instead of the "aria2" setting
};
HandOffResult SendToThunderWithResult(AppState& state, const HandOffOptions& options = {});

}  // namespace moque
