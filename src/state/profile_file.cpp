// The INI layer under the settings: the profile functions' behaviour on plain files.
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "state/profile_file.h"
#include "state/app_state.h"
#include "text/text_ops.h"

namespace moque {
namespace {

constexpr size_t kValueLimit = 10239;  // the platform reader's buffer less its terminator
// A settings file is a few kilobytes; anything this big is not ours to parse or rewrite.
constexpr off_t kMaxFileBytes = 4 << 20;

// Every read-modify-write of a settings file runs alone, like the platform's profile cache.
std::mutex& ProfileMutex() {
  static std::mutex mutex;
  return mutex;
}

// Missing and Unusable are kept apart for the writer: a missing file may be created, an unusable
// one must not be overwritten. The reader gives the default for both.
enum class Load { Missing, Loaded, Unusable };

Load LoadFile(const std::string& path, std::string* content) {
  content->clear();
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before the S_ISREG check could turn
  // it down.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? Load::Missing : Load::Unusable;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
    close(fd);
    return Load::Unusable;
  }
  content->reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The limit is checked again while reading because the file can grow after fstat. The n < 0
    // test has to come first, since a negative n cast to size_t would be huge.
    if (n < 0 || content->size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxFileBytes)) {
      close(fd);
      content->clear();
      return Load::Unusable;
    }
    if (n == 0) break;
    content->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return Load::Loaded;
}

struct Line {
  std::string text;
  std::string eol;  // "\r\n", "\n" or "" for a last line without a break
};

// Joining text and eol of each line in order gives back the content byte for byte, which is how a
// write leaves the other lines untouched.
std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back({content.substr(start), ""});
      break;
    }
    size_t textEnd = (end > start && content[end - 1] == '\r') ? end - 1 : end;
    // For "a=1\r\n", end is 4 and textEnd is 3, so the text is "a=1" and the eol is the 2 bytes
    // from 3 on.
    lines.push_back({content.substr(start, textEnd - start), content.substr(textEnd, end + 1 - textEnd)});
    start = end + 1;
  }
  return lines;
}

std::string TrimBlanks(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) { return ToLowerText(a) == ToLowerText(b); }

// "[name]" gives true and the name.
bool SectionName(const std::string& line, std::string* name) {
  std::string t = TrimBlanks(line);
  if (t.empty() || t[0] != '[') return false;
  // A missing "]" is tolerated: "[pelk" names the section pelk. Whatever follows the first "]" is
  // ignored.
  size_t close = t.find(']', 1);
  *name = TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// "key=value" gives true, the key and the value, both without surrounding blanks.
bool KeyLine(const std::string& line, std::string* key, std::string* value) {
  // The first "=" splits the line, so a value may contain more of them: "a=b=c" gives key a and
  // value "b=c". Comment lines get no special treatment; ";a=1" is simply a key named ";a".
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = TrimBlanks(line.substr(0, eq));
  *value = TrimBlanks(line.substr(eq + 1));
  return true;
}

// Where a key stands: its line, or the end of the first matching section to insert at.
struct Place {
  int keyLine = -1;
  int insertAt = -1;  // after the section's last non-blank line; -1 when no such section
};

// Searches every section of the given name, in file order, and stops at the first matching key.
// The insertion point comes from the first such section only, so repeated sections are still read
// but a new key goes into the first.
Place Locate(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
  Place place;
  bool inSection = false;
  bool firstSection = false;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    std::string name, k, v;
    if (SectionName(lines[i].text, &name)) {
      inSection = SameName(name, section);
      // insertAt is still negative only until the first matching header has been seen, which is
      // what marks that section as the first.
      firstSection = inSection && place.insertAt < 0;
      if (firstSection) place.insertAt = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (KeyLine(lines[i].text, &k, &v) && SameName(k, key)) {
      place.keyLine = i;
      return place;
    }
    // Blank lines don't move the insertion point. With "[pelk]", "a=1", "" and "[x]" it goes from
    // 1 to 2 and stays there, so a new key lands right after "a=1" and the blank line still
    // separates the sections.
    if (firstSection && !TrimBlanks(lines[i].text).empty()) place.insertAt = i + 1;
  }
  return place;
}

// Values are single lines: a line break would split the entry and corrupt the file.
std::string OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\0') break;
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

// A short write only advances done and the loop sends the rest; an interrupted one is tried again.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& data, int* error) {
  auto fail = [error](int code) {
    if (error) *error = code;
    return false;
  };
  // Renaming over a symbolic link would replace the link itself, so the link is resolved first and
  // its target replaced. A dangling link makes realpath fail, and the write fails with that errno.
  std::string target = path;
  struct stat st {};
  bool exists = lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return fail(errno);
    target = real;
    free(real);
    exists = stat(target.c_str(), &st) == 0;
  }
  if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) return fail(EINVAL);
  // The temporary file sits in the target's own folder because rename is atomic only within one
  // file system. mkstemp fills in the X's in place, so temp afterwards holds the real name.
  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return fail(errno);
  // mkstemp creates the file with mode 0600, so the old file's mode, or 0644 for a new one, is set
  // explicitly. fsync comes before the rename so that the new name does not reach the disk ahead
  // of its data.
  bool ok = WriteAll(fd, data) && fchmod(fd, exists ? (st.st_mode & 07777) : 0644) == 0 && fsync(fd) == 0;
  // errno is saved now because close and unlink below may change it.
  int code = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) == 0) return true;
  if (ok) code = errno;
  unlink(temp.c_str());
  return fail(code);
}

std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
  std::string content;
  {
    // The lock covers the load only; parsing works on the local copy.
    std::lock_guard lock(ProfileMutex());
    if (LoadFile(path, &content) != Load::Loaded) return defaultValue;
  }
  std::vector<Line> lines = SplitLines(content);
  Place place = Locate(lines, section, key);
  if (place.keyLine < 0) return defaultValue;
  std::string k, value;
  KeyLine(lines[place.keyLine].text, &k, &value);
  size_t zero = value.find('\0');
  if (zero != std::string::npos) value.resize(zero);
  if (value.size() > kValueLimit) value.resize(kValueLimit);
  // A key that is present with nothing after its "=" gives "", not the default.
  return value;
}

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
  const std::string sectionName = OneLine(section);
  const std::string keyName = OneLine(key);
  // A "=" in the key would be split at that point on the next read, so the entry could never be
  // found again under its name.
  if (keyName.empty() || keyName.find('=') != std::string::npos) return false;
  std::lock_guard lock(ProfileMutex());
  std::string content;
  // A file we cannot read is left alone rather than replaced by one holding a single key.
  if (LoadFile(path, &content) == Load::Unusable) return false;
  std::vector<Line> lines = SplitLines(content);
  // New lines take the line break of the first line that has one; a file without any gets "\r\n".
  std::string eol = "\r\n";
  for (const Line& l : lines)
    if (!l.eol.empty()) {
      eol = l.eol;
      break;
    }
  const std::string entry = keyName + "=" + OneLine(value);
  Place place = Locate(lines, sectionName, keyName);
  if (place.keyLine >= 0) {
    lines[place.keyLine].text = entry;
  } else if (place.insertAt >= 0) {
    // A last line without a break gets one first, or "a=1" and a new "b=2" would run together as
    // "a=1b=2".
    if (place.insertAt > 0 && lines[place.insertAt - 1].eol.empty()) lines[place.insertAt - 1].eol = eol;
    lines.insert(lines.begin() + place.insertAt, Line{entry, eol});
  } else {
    if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
    lines.push_back({"[" + sectionName + "]", eol});
    lines.push_back({entry, eol});
  }
  std::string data;
  // The 8 spare bytes cover the two brackets, two line breaks of 2 bytes each and a break added to
  // the old last line.
  data.reserve(content.size() + entry.size() + sectionName.size() + 8);
  for (const Line& l : lines) data += l.text + l.eol;
  return ReplaceFile(path, data);
}

std::string ProgramFolder() {
  std::string buffer(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts silently, so a result that fills the whole buffer may be
  // incomplete and is not used; the working directory serves instead.
  if (n > 0 && static_cast<size_t>(n) < buffer.size()) {
    buffer.resize(static_cast<size_t>(n));
    size_t slash = buffer.rfind('/');
    if (slash != std::string::npos) return slash == 0 ? "/" : buffer.substr(0, slash);
  }
  char* cwd = getcwd(nullptr, 0);
  std::string folder = cwd ? cwd : ".";
  free(cwd);
  return folder;
}

namespace {

void MakeFolders(const std::string& path) {
  // Creates each parent in turn: for "/a/b" first "/a", then "/a/b". Starting at 1 skips the root.
  // Results are ignored because folders that already exist make mkdir fail as well.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') mkdir(path.substr(0, pos).c_str(), 0700);
  }
}

}  // namespace

std::string DefaultConfigPath() {
  if (const char* named = getenv("MOQUE_CONFIG"); named != nullptr && *named != '\0') return named;
  return ConfigPathBeside(ProgramFolder());
}

std::string HomeFolder() {
  // A relative HOME is passed over in favour of the user database, since it would depend on the
  // working directory.
  if (const char* home = getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return {};
}

bool ProgramFolderTakesFiles(const std::string& folder) {
  // The system's program folders belong to the package manager: root can write there, but
  // nothing of a user's may land beside an installed program.
  for (const char* system : {"/usr/", "/bin/", "/sbin/"}) {
    // The added slash lets "/usr" itself match "/usr/", while "/usrdata" does not.
    if ((folder + "/").rfind(system, 0) == 0) return false;
  }
  return access(folder.c_str(), W_OK) == 0;
}

std::string ConfigPathBeside(const std::string& folder) {
  // The root folder is special-cased to give "/config.ini" instead of "//config.ini".
  if (ProgramFolderTakesFiles(folder)) return (folder == "/" ? "" : folder) + "/config.ini";
  // An installed program's folder is read-only: keep the settings in the user's config home.
  std::string base;
  if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const std::string home = HomeFolder(); !home.empty()) {
    base = home + "/.config";
  } else {
    return folder + "/config.ini";
  }
  std::string dir = base + "/moque";
  MakeFolders(dir);
  return dir + "/config.ini";
}

std::string DialogStartFolderFor(const std::string& programFolder) {
  if (ProgramFolderTakesFiles(programFolder)) return programFolder;
  const std::string home = HomeFolder();
  return home.empty() ? programFolder : home;
}

std::string DialogStartFolder() { return DialogStartFolderFor(ProgramFolder()); }

std::string ReadSetting(AppState& state, const std::string& key, const std::string& defaultValue) {
  return ReadProfileString(state.ConfigPath.Get(), kSettingsSection, key, defaultValue);
}

void WriteSetting(AppState& state, const std::string& key, const std::string& value) {
  // A failed write loses that one change; the program goes on.
  WriteProfileString(state.ConfigPath.Get(), kSettingsSection, key, value);
}

}  // namespace moque
