// Ctrl-C for a running download: SIGINT is taken by a thread of its own (sigwait), so the
// handler may lock and wake the main loop. Install() must run before any other thread starts.
#pragma once
#include <functional>

namespace moque::cli {

// count: 1 for the first Ctrl-C, 2 for the second, and so on.
using InterruptHandler = std::function<void(int count)>;

void InstallInterruptThread(InterruptHandler handler);

}  // namespace moque::cli
