// The once-a-second tick of a run: interface speed in the status bar, end-of-run report.
#include <cstdio>

#include "state/app_state.h"
#include "download/download_engine.h"
#include "download/engine_internal.h"

namespace moque {
namespace {

// Whether every worker of the run has ended. The window thread never waits for the lock:
// when a worker holds it this instant, the next tick looks again.
bool WorkersIdle(AppState& state) {
  std::unique_lock lock(state.DownloadLock, std::try_to_lock);
  return lock.owns_lock() && state.RunningTasks.empty();
}

}  // namespace

void SpeedTick(AppState& state) {
  if (!state.RunWatched.load()) return;  // a tick that arrives after the report
  state.Port.SetStatusPart(5, InterfaceSpeedText(state, 2) + "kb/s");
  const bool stopped = state.StopRequested.load() != 0 && AnyRowSettled(state);
  if (!stopped && !(AllRowsFinished(state) && WorkersIdle(state))) return;
  if (!state.RunWatched.exchange(false)) return;
  state.Port.SetTimerPeriod(Control::时钟_全局速度, 0);
  FinishRun(state);
}

std::string InterfaceSpeedText(AppState& state, int index) {
  ReadInterfaceCounters(state);
  if (index < 1 || index > static_cast<int>(state.InterfaceCounters.size())) return "0.0";
  const uint32_t received = state.InterfaceCounters[index - 1].first;
  if (state.LastInOctets == 0) state.LastInOctets = received;
  const auto delta = static_cast<int32_t>(received - state.LastInOctets);
  state.LastInOctets = received;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", delta / 1024.0);
  return text;
}

bool AnyRowSettled(AppState& state) {
  for (const RowState& rowState : state.Photos.States())
    if (rowState.Settled()) return true;
  return false;
}

int CountSavedRows(AppState& state) {
  int saved = 0;
  for (const RowState& rowState : state.Photos.States())
    if (rowState.IsSaved()) ++saved;
  return saved;
}

void FinishRun(AppState& state) {
  WindowPort& port = state.Port;
  const std::string saved = std::to_string(CountSavedRows(state));
  const uint32_t elapsed = UptimeMs() - state.RunStartTime.load();
  LogLine(state, "下载完成：共" + saved + "张成功...");
  const uint32_t hours = elapsed / 3600000;
  const uint32_t minutes = (elapsed / 1000 / 60) % 60;
  const uint32_t seconds = (elapsed / 1000) % 60;
  const std::string timeText = "用时：" + std::to_string(hours) + "小时" + std::to_string(minutes) + "分" +
                               std::to_string(seconds) + "秒...";
  port.ShowBalloon("本次下载完毕！\r\n\r\n共完成图片数量：" + saved + "张！\r\n\r\n总" + timeText, "下载完成！");
  SetProgress(state, 0);
  // Between the albums of a batch the buttons stay as they are; the end of the download
  // gives them back (EndDownload).
  if (!state.DownloadGoing.load()) download::EnableStartButtons(state);
  LogLine(state, timeText);
  port.SetStatusPart(5, "");
}

namespace download {

void EnableStartButtons(AppState& state) {
  state.Port.SetEnabled(Control::按钮_获取, true);
  state.Port.SetEnabled(Control::按钮_下载, true);
  state.Port.SetEnabled(Control::按钮_停止, false);
}

void EndDownload(AppState& state) {
  state.DownloadGoing.store(false);
  EnableStartButtons(state);
}

}  // namespace download

}  // namespace moque
