// What a run looks like in the window: the once-a-second speed tick, the end-of-run report,
// the buttons, the status cells and the run's texts.
#include <optional>

#include "app/downloads.h"

namespace moque {

const char* const kRunStartText = "开始下载...";
const char* const kBadTaskCountMessage = "任务数必须是不小于1的整数，请修改“任务数”框...";

std::string CompletionText(int saved) { return "下载完成：共" + std::to_string(saved) + "张成功..."; }

std::string SummaryText(int saved, int failed, int skipped) {
  return "本次下载：成功" + std::to_string(saved) + "张，失败" + std::to_string(failed) + "张，跳过" +
         std::to_string(skipped) + "张...";
}

std::string ElapsedText(uint32_t elapsed) {
  const uint32_t hours = elapsed / 3600000;
  const uint32_t minutes = (elapsed / 1000 / 60) % 60;
  const uint32_t seconds = (elapsed / 1000) % 60;
  return "用时：" + std::to_string(hours) + "小时" + std::to_string(minutes) + "分" + std::to_string(seconds) +
         "秒...";
}

int ParseTaskCount(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return -1;
  const std::string digits = text.substr(begin, end - begin + 1);
  if (digits.empty() || digits.size() > 9) return -1;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= 1 ? value : -1;
}

bool SaveFolderUsable(AppState& state, const std::string& gbkFolder) {
  if (!download::PrepareSaveFolder(gbkFolder).Failed()) return true;
  LogLine(state, "无法创建或写入保存位置：" + gbkFolder);
  return false;
}

bool AnyAlbumChecked(AppState& state) { return state.Albums.AnyChecked(); }

void SpeedTick(WindowDownloads& downloads) {
  AppState& state = downloads.State;
  if (!downloads.RunWatched.load()) return;  // a tick that arrives after the report
  state.Port.SetStatusPart(5, downloads.Speed.Text() + "kb/s");
  if (!downloads.RunOver.load()) return;
  if (!downloads.RunWatched.exchange(false)) return;
  state.Port.WatchRun(false);
  FinishRun(downloads);
}

void FinishRun(WindowDownloads& downloads) {
  AppState& state = downloads.State;
  WindowPort& port = state.Port;
  const std::string timeText = ElapsedText(UptimeMs() - downloads.RunStartTime.load());
  LogLine(state, CompletionText(downloads.RunSaved.load()));
  // The download's report counts every album of it, from the engine's outcomes.
  if (downloads.RunIsLast.load()) {
    const int saved = downloads.Saved.load();
    LogLine(state, SummaryText(saved, downloads.Failed.load(), downloads.Skipped.load()));
    port.ShowBalloon("本次下载完毕！\r\n\r\n共完成图片数量：" + std::to_string(saved) + "张！\r\n\r\n总" + timeText,
                     "下载完成！");
  }
  SetProgress(state, 0);
  // Between the albums of a batch the buttons stay as they are; the end of the download
  // gives them back (EndDownload).
  if (!downloads.DownloadGoing.load()) EnableStartButtons(state);
  LogLine(state, timeText);
  port.SetStatusPart(5, "");
}

void EnableStartButtons(AppState& state) {
  state.Port.ShowDownload(DownloadShown::Over);
}

void EndDownload(WindowDownloads& downloads) {
  downloads.DownloadGoing.store(false);
  EnableStartButtons(downloads.State);
}

}  // namespace moque
