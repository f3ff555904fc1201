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
  int error = 0;     // WriteFailed: the errno
};
ExportResult ExportLinksWithResult(AppState& state);

// The export file's bytes: every address followed by CR LF.
std::string LinksFileText(const std::vector<std::string>& addresses);
// Creates or replaces the file as one step; false (with *error the errno) when it could not
// be written completely, in which case the file it was to replace is unchanged.
bool WriteWholeFile(const std::string& fsPath, const std::string& bytes, int* error = nullptr);

enum class HandOffStatus { NothingToSend, Unreachable, Sent };
struct HandOffResult {
  HandOffStatus status = HandOffStatus::NothingToSend;
  int pictures = 0;  // tasks offered
  int accepted = 0;  // tasks the download manager took (a download id came back)
  std::string error;  // Unreachable: what the endpoint or the transport said ("Unauthorized")
};
struct HandOffOptions {
  std::optional<std::string> endpoint;  // instead of the "aria2" setting
};
HandOffResult SendToThunderWithResult(AppState& state, const HandOffOptions& options = {});

}  // namespace moque
