/*
 * Drives album and photo readings of an AppState against a service emulator that lives as long as
 * the fixture. The constructor starts the emulator, points connections at it, then builds the
 * state over the fake port. A reading sets the form's fields through that port and calls the
 * reading functions directly; its outcome is taken from the state's lists and from the requests
 * the emulator saw.
 */
#include "support/emulated_reading.h"

#include <gtest/gtest.h>

#include "emu_site.h"
#include "http/http_client.h"
#include "app/list_reading.h"

namespace moque::test {

void ProgressPort::SetProgressPosition(int percent) {
  {
    // The lock covers only the history and is released before the base class runs, so the base's
    // work is never done under this mutex.
    std::lock_guard lock(progressMutex_);
    history_.push_back(percent);
  }
  MemoryWindow::SetProgressPosition(percent);
}

std::vector<int> ProgressPort::ProgressHistory() {
  std::lock_guard lock(progressMutex_);
  return history_;
}

EmulatedReading::EmulatedReading(emulator::DataSet set) : emulator(set) {
  // A failed start is recorded as a test failure, but construction goes on.
  EXPECT_TRUE(emulator.Start());
  const ServiceConfig services = emulator.Services();
  SetConnectTo(services.connectTo);
  state = std::make_unique<AppState>(port, port, services);
  state->ConfigPath.Set(folder.File("config.ini"));
  // Items go in by the order of KindsOf, so an item's position equals the kind's index, which
  // ReadAlbums relies on when it selects one.
  for (const SourceDescriptor& kind : KindsOf(*state)) port.AddItem(Control::组合框_相册类型, kind.displayName);
}

EmulatedReading::~EmulatedReading() {
  SetConnectTo("");
  // The server's stop waits for every open connection to go idle and time out; the pooled
  // connections the readings kept are closed first, so the stop is at once.
  CloseIdleConnections();
  emulator.Stop();
}

FailureReason EmulatedReading::ReadAlbums(const std::string& user, const std::string& kindKey) {
  port.SetSelectedIndex(Control::组合框_相册类型, KindIndexOfKey(KindsOf(*state), kindKey));
  port.SetText(Control::组合框_用户名, user);
  return ReadAlbumList(*state).failure;
}

void EmulatedReading::FillDownloadForm(int tasks) {
  port.FillFormItems();
  port.SetText(Control::编辑框_目录, folder.Path().string());
  port.SetText(Control::编辑框_任务数, std::to_string(tasks));
  port.SetSelectedIndex(Control::组合框_图片名, 0);
  port.SetSelectedIndex(Control::组合框_重命名, 0);
  port.SetSelectedIndex(Control::组合框_下载, 0);
}

void EmulatedReading::ReadAlbum(int row) {
  ClearPhotoList(*state);
  ReadPhotoList(*state, row);
  ReportPhotoListDone(*state);
}

namespace {

std::vector<std::vector<std::string>> Rows(const ListModel& list, int columns) {
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < list.RowCount(); ++row) {
    std::vector<std::string> cells;
    // Starts at 1 to leave out the number column; with two columns each row gets three cells, the
    // address last.
    for (int column = 1; column <= columns; ++column) cells.push_back(list.Cell(row, column));
    cells.push_back(list.Address(row));
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace

std::vector<std::vector<std::string>> EmulatedReading::AlbumRows() const { return Rows(state->Albums, 2); }

std::vector<std::vector<std::string>> EmulatedReading::PhotoRows() const { return Rows(state->Photos, 2); }

std::vector<std::string> EmulatedReading::Targets(const std::string& host) const {
  std::vector<std::string> targets;
  for (const emulator::SeenRequest& request : emulator.Requests())
    if (request.host == host) targets.push_back(emulator::SiteTarget(request.target));
  return targets;
}

}  // namespace moque::test
