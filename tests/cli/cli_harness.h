// Runs the built moque-cli as a child process against an emulator started by the test.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>  // the clocks (see the note on <chrono> in cli/download_command.cpp)
#include <vector>

#include <nlohmann/json.hpp>

#include "service_emulator.h"

extern char** environ;

namespace moque::test {

#ifndef MOQUE_CLI_PATH
#error "MOQUE_CLI_PATH names the moque-cli program under test"
#endif

inline std::filesystem::path MakeTempFolder(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("moque-" + tag + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

struct CliResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  std::vector<std::string> OutLines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      lines.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  // Every line of standard output parsed as JSON (a line that is not JSON gives a null).
  std::vector<nlohmann::ordered_json> Json() const {
    std::vector<nlohmann::ordered_json> objects;
    for (const std::string& line : OutLines()) objects.push_back(nlohmann::ordered_json::parse(line, nullptr, false));
    return objects;
  }
};

// One run of the program. Its environment is ours without proxy settings, services file or
// aria2 secret, with MOQUE_CONFIG in the test's folder, plus extra.
class CliProcess {
 public:
  // workingFolder: where the program runs, "" for the test's own working folder.
  CliProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra,
             bool stderrOnTerminal = false, const std::string& workingFolder = "") {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.find("proxy") != std::string::npos || name == "MOQUE_SERVICES" || name == "MOQUE_ARIA2_SECRET" ||
          name == "MOQUE_CONFIG" || extra.count(name))
        continue;
      environment.push_back(entry);
    }
    for (const auto& [name, value] : extra) environment.push_back(name + "=" + value);

    int outPipe[2], errPipe[2] = {-1, -1};
    ::pipe2(outPipe, O_CLOEXEC);
    int errChild = -1;
    if (stderrOnTerminal) {
      ::openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr);
      ::fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
      ::fcntl(errPipe[1], F_SETFD, FD_CLOEXEC);
    } else {
      ::pipe2(errPipe, O_CLOEXEC);
    }
    errChild = errPipe[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errChild, 2);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    std::vector<std::string> argv = {MOQUE_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, MOQUE_CLI_PATH, &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
  }
  ~CliProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // Reads until standard output satisfies done, or the time is up, or both streams end.
  bool ReadUntil(const std::function<bool(const std::string& out)>& done, int timeoutMs) {
    return ReadUntilIn(result_.out, done, timeoutMs);
  }
  // The same for standard error.
  bool ReadErrorUntil(const std::function<bool(const std::string& err)>& done, int timeoutMs) {
    return ReadUntilIn(result_.err, done, timeoutMs);
  }

  // Reads both streams to their end and waits for the exit.
  CliResult Wait(int timeoutMs = 120000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (outFd_ >= 0 || errFd_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        Signal(SIGKILL);
        break;
      }
      ReadSome(static_cast<int>(left.count()));
    }
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
      result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return result_;
  }

 private:
  bool ReadUntilIn(const std::string& text, const std::function<bool(const std::string&)>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done(text)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return done(text);
    }
    return true;
  }

  // One poll round; false when both streams have ended.
  bool ReadSome(int timeoutMs) {
    pollfd fds[2];
    int n = 0;
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    if (n == 0) return false;
    if (::poll(fds, n, timeoutMs) <= 0) return true;
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[8192];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      int& fd = fds[i].fd == outFd_ ? outFd_ : errFd_;
      std::string& text = fds[i].fd == outFd_ ? result_.out : result_.err;
      if (got > 0) {
        text.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {  // a terminal's end reads as EIO
        ::close(fd);
        fd = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  CliResult result_;
};

// The demo data set served on loopback, its services file, and a folder for each test.
class CliFixture {
 public:
  CliFixture() : emulator_(emulator::DataSet::Demo) {
    folder_ = MakeTempFolder("cli");
    started_ = emulator_.Start();
    servicesFile_ = (folder_ / "services.ini").string();
    std::ofstream(servicesFile_, std::ios::binary) << emulator_.ServicesFileText();
  }
  ~CliFixture() { std::filesystem::remove_all(folder_); }

  bool Ready() const { return started_ && !folder_.empty(); }
  emulator::ServiceEmulator& Emulator() { return emulator_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::map<std::string, std::string> Environment() const {
    return {{"MOQUE_CONFIG", (folder_ / "config.ini").string()}};
  }
  // Runs a command with --services naming the emulator's file.
  CliResult Run(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
    args.push_back("--services");
    args.push_back(servicesFile_);
    for (const auto& [name, value] : Environment()) extra.emplace(name, value);
    CliProcess process(args, extra);
    return process.Wait();
  }
  std::vector<std::string> WithServices(std::vector<std::string> args) const {
    args.push_back("--services");
    args.push_back(servicesFile_);
    return args;
  }

 private:
  emulator::ServiceEmulator emulator_;
  std::filesystem::path folder_;
  std::string servicesFile_;
  bool started_ = false;
};

}  // namespace moque::test
