// A reading through the dispatcher against the local service emulator, as the fetch button
// and the album list's double click would run it, with the fake window port.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "service_emulator.h"
#include "state/memory_window.h"
#include "support/temp_folder.h"

namespace moque::test {

// A fake port that also keeps every progress position it was given.
class ProgressPort : public MemoryWindow {
 public:
  void SetProgressPosition(int percent) override;
  std::vector<int> ProgressHistory();

 private:
  std::mutex progressMutex_;
  std::vector<int> history_;
};

class EmulatedReading {
 public:
  explicit EmulatedReading(emulator::DataSet set = emulator::DataSet::Fixtures);
  ~EmulatedReading();
  EmulatedReading(const EmulatedReading&) = delete;
  EmulatedReading& operator=(const EmulatedReading&) = delete;

  // ReadAlbumList for the user with the kind of that key selected; why a page of it failed.
  FailureReason ReadAlbums(const std::string& user, const std::string& kindKey);
  // ClearPhotoList, ReadPhotoList(row), ReportPhotoListDone.
  void ReadAlbum(int row);
  // The form of a download into the temporary folder: the given task count, sequence names,
  // rename on duplicates, pictures mode.
  void FillDownloadForm(int tasks);

  // Rows without their number column: album {name, count, address}, picture {title, album, address}.
  std::vector<std::vector<std::string>> AlbumRows() const;
  std::vector<std::vector<std::string>> PhotoRows() const;
  // Targets requested from host so far, %XX escapes decoded, in order.
  std::vector<std::string> Targets(const std::string& host) const;

  emulator::ServiceEmulator emulator;
  ProgressPort port;
  TempFolder folder;
  std::unique_ptr<AppState> state;
};

}  // namespace moque::test
