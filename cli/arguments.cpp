#include "arguments.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <CLI/CLI.hpp>

#include "state/profile_file.h"
#include "console.h"
#include "http/failure_reason.h"

namespace moque::cli {

std::optional<std::string> ArgumentProblem(int argc, char** argv, CLI::App& app) {
  CLI::App* command = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.size() > 1 && word[0] == '-') {
      const std::string name = word.substr(0, word.find('='));
      const CLI::Option* option = command ? command->get_option_no_throw(name) : nullptr;
      if (!option) option = app.get_option_no_throw(name);
      if (!option) {
        if (name == "--help" || name == "-h") continue;
        return "unknown option '" + name + "'" + (command ? " for '" + command->get_name() + "'" : std::string());
      }
      // An option that takes a value, given without "=": the next word is its value and may
      // not look like an option.
      if (name == word && option->get_items_expected_min() > 0 && i + 1 < argc) {
        const std::string next = argv[i + 1];
        if (next.size() > 1 && next[0] == '-')
          return name + " needs a value, not the option '" + next + "' (write " + name + "=" + next +
                 " if that is meant)";
        ++i;
      }
      continue;
    }
    if (command) {
      // A command's own commands (recipe check) take its options.
      for (CLI::App* sub : command->get_subcommands({}))
        if (sub->get_name() == word) command = sub;
      continue;  // CLI11 reports stray words
    }
    try {
      command = app.get_subcommand(word);
    } catch (const CLI::OptionNotFound&) {
      std::string names;
      const std::vector<CLI::App*> commands = app.get_subcommands({});
      for (size_t n = 0; n < commands.size(); ++n)
        names += (n == 0 ? "" : n + 1 == commands.size() ? " or " : ", ") + commands[n]->get_name();
      return "unknown command '" + word + "': use " + names;
    }
  }
  return std::nullopt;
}

std::string WholeNumberProblem(const std::string& text, long long most) {
  const std::string bound = "a whole number from 1 to " + std::to_string(most);
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
    return "must be " + bound;
  const unsigned long long value = std::stoull(text);
  return value >= 1 && value <= static_cast<unsigned long long>(most) ? "" : "must be " + bound;
}

bool ParseTasks(const std::string& text, int* tasks) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int value = std::stoi(text);
  if (value < 1 || value > 1000) return false;
  *tasks = value;
  return true;
}

bool ParseSeconds(const std::string& text, bool whole, long* value) {
  const size_t dot = text.find('.');
  const std::string integer = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  const bool digits = !integer.empty() && integer.size() <= 5 && integer.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || (dot != std::string::npos && (whole || fraction.empty() || fraction.size() > 3 ||
                                               fraction.find_first_not_of("0123456789") != std::string::npos)))
    return false;
  const long seconds = std::stol(integer);
  if (seconds > 86400) return false;
  if (whole) {
    *value = seconds;
    return true;
  }
  *value = seconds * 1000 + (fraction.empty() ? 0 : std::stol((fraction + "00").substr(0, 3)));
  return true;
}

std::string NamePartProblem(const std::string& text) {
  if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos)
    return "may not hold a path separator ('/' or '\\')";
  if (text.find("..") != std::string::npos) return "may not hold \"..\"";
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return "may not hold control characters";
  return "";
}

std::string FolderProblem(const std::string& folder) {
  std::filesystem::path path = folder;
  // A name the file system cannot hold fails only when the folders above it are made.
  bool tooLong = folder.size() >= PATH_MAX;
  for (const std::filesystem::path& part : path) tooLong = tooLong || part.native().size() > NAME_MAX;
  if (tooLong) return FailureReason::FromErrno(ENAMETOOLONG).Text();
  struct stat info {};
  while (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return FailureReason::FromErrno(errno).Text();
    const std::filesystem::path parent = path.has_relative_path() ? path.parent_path() : path;
    if (parent.empty() || parent == path) {
      path = ".";  // a relative name whose first part is missing: the working folder
      if (::stat(path.c_str(), &info) != 0) return FailureReason::FromErrno(errno).Text();
      break;
    }
    path = parent;
  }
  const std::string where = path == folder ? std::string() : path.string() + ": ";
  if (!S_ISDIR(info.st_mode)) return where + "not a folder";
  if (::access(path.c_str(), W_OK | X_OK) != 0) return where + FailureReason::FromErrno(errno).Text();
  return "";
}

bool ValidRpcAddress(const std::string& address) {
  size_t start = 0;
  for (const char* scheme : {"http://", "https://"})
    if (address.rfind(scheme, 0) == 0) start = std::strlen(scheme);
  if (start == 0) return false;
  const size_t end = address.find('/', start);
  const std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']', colon) != std::string::npos) colon = std::string::npos;
  const std::string host = authority.substr(0, colon);
  if (host.empty() || host.find_first_of(" @?#") != std::string::npos) return false;
  if (colon == std::string::npos) return true;
  const std::string port = authority.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int number = std::stoi(port);
  return number >= 1 && number <= 65535;
}

std::string AbsoluteFolder(const std::string& folder) {
  if (folder.empty()) return folder;
  std::filesystem::path path = folder;
  const std::string home = HomeFolder();
  if (!home.empty() && (folder == "~" || folder.rfind("~/", 0) == 0))
    path = std::filesystem::path(home) / folder.substr(folder == "~" ? 1 : 2);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? folder : absolute.lexically_normal().string();
}

int FinishOutput(int status) {
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || OutputFailed();
  if (!failed) return status;
  const int error = OutputError() != 0 ? OutputError() : errno;
  if (error == EPIPE) {
    ::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
  }
  std::fprintf(stderr, "moque-cli: cannot write standard output: %s\n", std::strerror(error));
  return 1;
}

}  // namespace moque::cli
