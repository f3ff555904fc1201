// A state with the fake window port, a temporary download folder and a picture server.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "app/downloads.h"
#include "download/download_engine.h"
#include "picture_server.h"
#include "http/http_client.h"
#include "state/memory_window.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque::test {

// What the picture list shows: every row saved, failed or skipped; the saved rows.
inline bool AllRowsFinished(AppState& state) {
  for (const RowState& rowState : state.Photos.States())
    if (!rowState.Finished()) return false;
  return true;
}
inline int CountSavedRows(AppState& state) {
  int saved = 0;
  for (const RowState& rowState : state.Photos.States())
    if (rowState.IsSaved()) ++saved;
  return saved;
}

// Records what the engine sends through the port that the fake keeps only the last of.
class RecordingPort : public MemoryWindow {
 public:
  void SetProgressPosition(int percent) override {
    {
      std::lock_guard lock(mutex_);
      progress_.push_back(percent);
    }
    MemoryWindow::SetProgressPosition(percent);
  }
  std::vector<int> ProgressHistory() {
    std::lock_guard lock(mutex_);
    return progress_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> progress_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port.FillFormItems();
    port.SetText(Control::编辑框_目录, temp.Path().string());
    port.SetText(Control::编辑框_任务数, "5");
    port.SetSelectedIndex(Control::组合框_图片名, 0);
    port.SetSelectedIndex(Control::组合框_重命名, 0);
    port.SetSelectedIndex(Control::组合框_下载, 1);
    state.CurrentUser.Set("abc");
    downloads.RunEnded = [this](bool over) {
      std::lock_guard lock(endsMutex_);
      ends_.push_back(over);
      endsChanged_.notify_all();
    };
    downloads.PictureObserver = [this](const PictureOutcome& outcome) {
      std::lock_guard lock(outcomesMutex_);
      outcomes_.push_back(outcome);
    };
    limits_ = GetHttpLimits();
  }
  void TearDown() override {
    StopClicked();
    state.WaitWorkersIdle(30000);
    engine.WaitIdle(30000);
    SetHttpLimits(limits_);
    CloseIdleConnections();  // the server then stops without waiting for them to idle out
  }

  // Rows "/p/<i>.jpg" of album "Trip", titles "t<i>".
  void AddPictures(int count, const std::string& album = "Trip", const std::string& folder = "/p/") {
    for (int i = 0; i < count; ++i)
      AddPhotoRow(state, "t" + std::to_string(i), album, server.Url(folder + std::to_string(i) + ".jpg"));
  }

  std::vector<std::string> Statuses() { return state.Photos.ColumnSnapshot(PhotoList::kStatusColumn); }
  std::string Status(int row) { return state.Photos.Cell(row, PhotoList::kStatusColumn); }

  // Path of a file in the album folder (names are GBK).
  std::string AlbumFile(const std::string& name, const std::string& album = "Trip") {
    return (temp.Path() / "abc" / GbkToUtf8(album) / GbkToUtf8(name)).string();
  }
  bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  std::vector<std::string> AlbumFiles(const std::string& album = "Trip") {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path() / "abc" / GbkToUtf8(album), ignored))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Waits until RunEnded has been called count times; returns the calls.
  std::vector<bool> WaitForEnds(size_t count, int timeoutMs = 30000) {
    std::unique_lock lock(endsMutex_);
    endsChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ends_.size() >= count; });
    return ends_;
  }
  bool WaitIdle() { return state.WaitWorkersIdle(30000) && engine.WaitIdle(30000); }

  // The stop button.
  void StopClicked() {
    downloads.StopRequested.store(1);
    engine.Stop();
  }
  // Saves the row's picture on this thread, with the form's choices, as a single picture
  // of a window whose prefix and suffix boxes were just typed in.
  PictureOutcome SavePicture(int row) {
    const PhotoRow picture = state.Photos.Row(row).value_or(PhotoRow{});
    downloads.NamePartsChanged();
    return engine.SavePicture({row, picture.album, picture.title, picture.address, picture.referer},
                              RunOptionsOfForm(state));
  }
  // A new queue run: the claims of the last one are given back.
  void NewRunClaims() { engine.RunQueue({}, RunOptionsOfForm(state)); }

  // Every picture the engine reported, in the order they ended.
  std::vector<PictureOutcome> Outcomes() {
    std::lock_guard lock(outcomesMutex_);
    return outcomes_;
  }

  // Declared in this order so that the window side and the engine (which waits for its
  // pictures) go first, then the state (which waits for its workers).
  RecordingPort port;
  PictureServer server;
  TempFolder temp;
  AppState state{port, port};
  download::DownloadEngine engine;
  WindowDownloads downloads{state, engine};

 private:
  HttpLimits limits_;
  std::mutex endsMutex_;
  std::condition_variable endsChanged_;
  std::vector<bool> ends_;
  std::mutex outcomesMutex_;
  std::vector<PictureOutcome> outcomes_;
};

// Every text a row's status cell showed, in order.
class StatusTrail {
 public:
  StatusTrail(PhotoList& list, int row) : list_(list), row_(row) {
    id_ = list_.AddObserver([this](const ListChange& change) {
      if (change.kind != ListChange::Kind::CellChanged || change.firstRow != row_ ||
          change.column != PhotoList::kStatusColumn)
        return;
      std::lock_guard lock(mutex_);
      texts_.push_back(list_.Cell(row_, PhotoList::kStatusColumn));
    });
  }
  ~StatusTrail() { list_.RemoveObserver(id_); }
  std::vector<std::string> Texts() {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  PhotoList& list_;
  int row_;
  int id_;
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

}  // namespace moque::test
