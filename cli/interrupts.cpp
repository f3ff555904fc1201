#include "interrupts.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace moque::cli {

void InstallInterruptThread(InterruptHandler handler) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  // Blocked here, inherited by every thread started later: only the waiting thread sees it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, handler = std::move(handler)] {
    int count = 0;
    while (true) {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0) continue;
      handler(++count);
    }
  }).detach();
}

}  // namespace moque::cli
