// The pictures a program has saved but not yet committed to the download archive. Records
// go into the archive in groups, a few milliseconds after their files are on disk; a
// program killed meanwhile would leave those files unrecorded, and a later `--new-only`
// run would fetch them again under new names. Each recording program therefore notes
// every picture in a journal file of its own beside the archive (one append, no sync: the
// text outlives the process in the page cache) and empties it after each commit. The next
// program that opens the archive records what a dead program's journal holds, for each
// picture whose file is still there with the size it was saved with, and removes it.
//
// A journal is named after the archive: "<archive>.pending.<pid>-<n>". The program that
// writes one holds an exclusive flock on it for as long as it runs, so a journal that
// can be locked belongs to a program that has ended.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace moque::archive {

class PendingJournal {
 public:
  // A new journal for the archive at archivePath, or nullptr when its folder takes no file
  // (the run then records without one).
  static std::unique_ptr<PendingJournal> Create(const std::string& archivePath);
  // Removes the file: everything it noted is committed or given up.
  ~PendingJournal();
  PendingJournal(const PendingJournal&) = delete;
  PendingJournal& operator=(const PendingJournal&) = delete;

  // The journal's line for a picture (ends with a line break).
  static std::string Line(const PictureRecord& picture);
  // Appends lines (one write).
  void Append(const std::string& lines);
  // Everything noted so far is committed, save the given lines: the journal holds them alone.
  void Keep(const std::string& lines);

 private:
  PendingJournal(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// Records the pictures the journals of programs that ended left for this archive (those
// whose file is there with its size), then removes those journals; the number recorded.
// Journals of running programs are left alone. A journal that cannot be recorded (the
// archive refuses the write) is kept for a later program.
int RecoverPendingPictures(Archive& archive);

}  // namespace moque::archive
