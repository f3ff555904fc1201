/*
 * Keeps picture records in a locked text file beside the archive, so that a later run can record
 * them if the program is killed. Line makes one escaped line of a record, Append adds lines, and
 * Keep replaces all of them. The destructor removes the file, so an unlocked one was left by a
 * program that ended without it. RecoverPendingPictures reads such files and hands the pictures
 * still on disk to the archive.
 */
#include "archive/pending_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace moque::archive {
namespace {

constexpr const char* kMark = ".pending.";
// Line writes the fields in the order StillOnDisk reads them, album id first and SHA-256 last; the
// three must change together.
constexpr int kFields = 10;

// Escapes tab and newline so that raw ones only separate fields and lines. It works byte by byte,
// as Fields does, so a GBK character whose second byte is a backslash comes back unchanged.
void AddField(std::string& line, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '\\': line += "\\\\"; break;
      case '\t': line += "\\t"; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      default: line += c;
    }
  }
}

// The fields of a line, escapes undone; fewer than kFields when it is cut short.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal may interrupt a write before any byte is taken; it is then tried again from the
    // same place.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

int64_t Number(const std::string& text) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // Text that is empty or has anything after the digits gives -1, which StillOnDisk refuses as an
  // album id or a size.
  return end != text.c_str() && *end == '\0' ? value : -1;
}

// The pictures of a journal whose files are there as they were saved. A line cut short by
// the kill is left out.
std::vector<PictureRecord> StillOnDisk(const std::string& text) {
  std::vector<PictureRecord> pictures;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    const std::vector<std::string> f = Fields(text.substr(start, end - start));
    start = end + 1;
    if (f.size() != kFields) continue;
    PictureRecord p;
    p.albumId = Number(f[0]);
    p.kind = f[1];
    p.owner = f[2];
    p.albumAddress = f[3];
    p.albumName = f[4];
    p.address = f[5];
    p.path = f[6];
    p.size = Number(f[7]);
    p.time = Number(f[8]);
    p.sha256 = f[9];
    struct stat st {};
    // A picture deleted or changed in size since it was saved is dropped: one journaled with 5000
    // bytes but now holding 3000 is not recorded.
    if (p.albumId < 0 || p.size < 0 || p.path.empty() || ::stat(p.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != p.size)
      continue;
    pictures.push_back(std::move(p));
  }
  return pictures;
}

}  // namespace

std::unique_ptr<PendingJournal> PendingJournal::Create(const std::string& archivePath) {
  static std::atomic<unsigned> counter{0};
  // The process id and a counter keep journals of one process apart, as in "812-0" and "812-1".
  const std::string own = std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  // Locked before it takes the name a recovering program looks for, so that no program
  // ever finds it unlocked while this one lives.
  const std::string opening = archivePath + ".opening." + own;
  const int fd = ::open(opening.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  const std::string path = archivePath + kMark + own;
  // The lock belongs to the open file, not to its name, so it survives the rename.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(opening.c_str(), path.c_str()) != 0) {
    ::unlink(opening.c_str());
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<PendingJournal>(new PendingJournal(fd, path));
}

// The name goes before the descriptor is closed, since closing gives up the lock and a recovering
// program could then take the file.
PendingJournal::~PendingJournal() {
  ::unlink(path_.c_str());
  ::close(fd_);
}

std::string PendingJournal::Line(const PictureRecord& p) {
  std::string line;
  line.reserve(p.address.size() + p.path.size() + p.albumAddress.size() + p.albumName.size() + 128);
  line += std::to_string(p.albumId);
  for (const std::string* text : {&p.kind, &p.owner, &p.albumAddress, &p.albumName, &p.address, &p.path}) {
    line += '\t';
    AddField(line, *text);
  }
  line += '\t' + std::to_string(p.size) + '\t' + std::to_string(p.time) + '\t';
  AddField(line, p.sha256);
  line += '\n';
  return line;
}

void PendingJournal::Append(const std::string& lines) {
  if (!lines.empty()) WriteAll(fd_, lines);
}

void PendingJournal::Keep(const std::string& lines) {
  // The file was opened with O_APPEND, so after the cut the next write starts at offset 0 and
  // leaves no gap.
  if (::ftruncate(fd_, 0) == 0) Append(lines);
}

int RecoverPendingPictures(Archive& archive) {
  if (!archive.Writable()) return 0;
  const std::filesystem::path archivePath(archive.Path());
  // For an archive "a.db" this is "a.db.pending.", which passes over files still under their
  // ".opening." name.
  const std::string head = archivePath.filename().string() + kMark;
  std::filesystem::path folder = archivePath.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  int recorded = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, head.size(), head) != 0) continue;
    const std::string path = it->path().string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st {};
    // Only a file of this user's own is taken for a journal; a running program holds its lock.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    const std::vector<PictureRecord> pictures = StillOnDisk(ReadAll(fd));
    // The journal is deleted only once its pictures are committed; if that fails it stays for the
    // next recovery. One with no pictures left counts as recorded and is deleted too.
    if (archive.RecordPictures(pictures)) {
      recorded += static_cast<int>(pictures.size());
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  return recorded;
}

}  // namespace moque::archive
