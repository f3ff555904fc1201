// Runs the current test again in a helper process: a fresh start of the test program that
// runs only this test, with extra environment variables. Tests use it instead of fork(): a
// forked child of a process whose other threads may hold a lock (the sanitizers' allocator
// locks among them) can hang for ever.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>

namespace moque::test {

// The helper's pid, or -1 when it could not be started. Its output goes where ours goes.
pid_t StartTestHelper(const std::map<std::string, std::string>& environment);
// Waits for the helper: its exit status, or -1 when it did not exit by itself.
int WaitTestHelper(pid_t pid);

// For cases that file permissions decide, which do not bind the superuser. Run by root, it
// runs the current test again in a helper process as the unprivileged user "nobody", reports
// a failure of the helper here and returns true: the test is done. Otherwise returns false and
// the test goes on in this process.
bool RanAsUnprivilegedHelper();

}  // namespace moque::test
