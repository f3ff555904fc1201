/*
 * Restarts the running test program for one test, if asked as another user. The parent finds its
 * own executable, builds a filter and an environment, spawns and waits. The switch of user is
 * requested through an environment variable, which a static initializer in the new process reads
 * before main.
 */
#include "support/helper_process.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace moque::test {
namespace {

constexpr const char* kHelperUser = "MOQUE_TEST_HELPER_USER";

// A helper started as another user becomes that user, home folder and all, before anything
// else runs, so that all the test makes, its fixture's folder included, belongs to that user.
[[maybe_unused]] const bool kBecameHelperUser = [] {
  const char* name = getenv(kHelperUser);
  if (name == nullptr) return false;
  const passwd* user = getpwnam(name);
  // The order matters: once setuid has given up root, the groups could no longer be changed. The
  // last check refuses a user that is itself root.
  if (user == nullptr || setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0 ||
      geteuid() == 0) {
    std::fprintf(stderr, "the test helper cannot become the user %s\n", name);
    // Leaves without running exit handlers; the nonzero status makes the waiting parent's
    // expectation fail.
    std::_Exit(125);
  }
  setenv("HOME", user->pw_dir, 1);
  // Removed so that processes started from here don't try the switch again.
  unsetenv(kHelperUser);
  return true;
}();

}  // namespace

pid_t StartTestHelper(const std::map<std::string, std::string>& environment) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return -1;
  std::string program(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size() - 1);
  if (length <= 0) return -1;
  // readlink writes no terminator, so its returned length cuts the buffer to the path.
  program.resize(static_cast<size_t>(length));

  std::vector<std::string> args = {program,
                                   std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Drops inherited entries that the caller overrides, so that such a name occurs only once,
    // with the new value.
    if (environment.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);

  std::vector<char*> argv, envp;
  // These pointers lead into the strings of args and env, which must stay unchanged until the
  // spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

int WaitTestHelper(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A helper killed by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RanAsUnprivilegedHelper() {
  // This also ends the recursion: the helper is no longer root, gets false here and runs the
  // test's body.
  if (geteuid() != 0) return false;
  const pid_t helper = StartTestHelper({{kHelperUser, "nobody"}});
  EXPECT_GT(helper, 0) << "no helper process";
  if (helper > 0) EXPECT_EQ(WaitTestHelper(helper), 0) << "the test failed as the user nobody";
  return true;
}

}  // namespace moque::test
