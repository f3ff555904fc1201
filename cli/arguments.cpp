/*
 * Examines what the user typed and gives back text to show, where an empty result means nothing is
 * wrong. ArgumentProblem walks the raw words against the commands and options known to CLI11
 * without parsing any value. The number and folder checks judge single values and change nothing
 * on disk. FinishOutput belongs at the very end, since it turns the run's exit status into a
 * failure when standard output could not be written.
 */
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

// Follows the words in order, remembering the command met so far: an option is looked up there
// first and then in the program's own options.
std::optional<std::string> ArgumentProblem(int argc, char** argv, CLI::App& app) {
  CLI::App* command = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.size() > 1 && word[0] == '-') {
      // For "--user=bob" this is "--user"; without "=" it is the whole word.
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
        // "--user --demo" is refused here, but a lone "-" passes as a value.
        const std::string next = argv[i + 1];
        if (next.size() > 1 && next[0] == '-')
          return name + " needs a value, not the option '" + next + "' (write " + name + "=" + next +
                 " if that is meant)";
        // Steps over the value, which would otherwise be taken for a command.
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
      // Joins the names as "a, b or c".
      for (size_t n = 0; n < commands.size(); ++n)
        names += (n == 0 ? "" : n + 1 == commands.size() ? " or " : ", ") + commands[n]->get_name();
      return "unknown command '" + word + "': use " + names;
    }
  }
  return std::nullopt;
}

std::string WholeNumberProblem(const std::string& text, long long most) {
  const std::string bound = "a whole number from 1 to " + std::to_string(most);
  // At most 19 digits: even 19 nines fit an unsigned long long, so stoull cannot throw.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
    return "must be " + bound;
  const unsigned long long value = std::stoull(text);
  // Compared unsigned, because 19 digits can exceed the largest long long.
  return value >= 1 && value <= static_cast<unsigned long long>(most) ? "" : "must be " + bound;
}

std::string FolderProblem(const std::string& folder) {
  std::filesystem::path path = folder;
  // A name the file system cannot hold fails only when the folders above it are made.
  bool tooLong = folder.size() >= PATH_MAX;
  for (const std::filesystem::path& part : path) tooLong = tooLong || part.native().size() > NAME_MAX;
  if (tooLong) return FailureReason::FromErrno(ENAMETOOLONG).Text();
  struct stat info {};
  // Climbs only while the name is missing. For /data/a/b with just /data there, it tries b, then
  // a, and stops at /data; any other error is the answer at once.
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
  // Names the folder that was judged when it is not the one given, as in "/data: not a folder".
  const std::string where = path == folder ? std::string() : path.string() + ": ";
  if (!S_ISDIR(info.st_mode)) return where + "not a folder";
  // Making an entry in a folder takes both write and search permission.
  if (::access(path.c_str(), W_OK | X_OK) != 0) return where + FailureReason::FromErrno(errno).Text();
  return "";
}

std::string AbsoluteFolder(const std::string& folder) {
  if (folder.empty()) return folder;
  std::filesystem::path path = folder;
  const std::string home = HomeFolder();
  // The "/" after "~" is cut off as well: joined to the home folder, an absolute right side would
  // replace it. A name such as "~bob" is left as it is.
  if (!home.empty() && (folder == "~" || folder.rfind("~/", 0) == 0))
    path = std::filesystem::path(home) / folder.substr(folder == "~" ? 1 : 2);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? folder : absolute.lexically_normal().string();
}

int FinishOutput(int status) {
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || OutputFailed();
  if (!failed) return status;
  // The error kept from an earlier write comes first, as errno may have changed since.
  const int error = OutputError() != 0 ? OutputError() : errno;
  if (error == EPIPE) {
    ::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
  }
  std::fprintf(stderr, "moque-cli: cannot write standard output: %s\n", std::strerror(error));
  return 1;
}

}  // namespace moque::cli
