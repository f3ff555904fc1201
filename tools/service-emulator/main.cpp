// moque-emulator: serves the emulated services on 127.0.0.1 until interrupted and prints the
// services file that routes the program to it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "service_emulator.h"

namespace {

void PrintUsage() {
  std::cout << "usage: moque-emulator [--port N] [--fixtures] [--services-file PATH]\n"
               "                      [--picture-size BYTES] [--picture-delay MS]\n"
               "Serves the demo data set (or the test fixtures with --fixtures) on 127.0.0.1\n"
               "and prints the services file; stop it with Ctrl+C.\n";
}

// Accepts a whole decimal number from 0 to max and leaves *value alone on failure. "80x" fails
// because the end pointer stops at "x", and text without digits because it never moves. A number
// too large for long is clamped by strtol and then fails the max test.
bool ParseNumber(const char* text, long max, long* value) {
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0 || parsed > max) return false;
  *value = parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // -1 marks a picture size that was not given, so that 0 can still be asked for.
  long port = 0, pictureSize = -1, pictureDelay = 0;
  bool fixtures = false;
  std::string servicesFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option whose value is missing or refused matches no branch and falls to the last one, so
    // the message names the option, not the value.
    bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    } else if (arg == "--fixtures") {
      fixtures = true;
    } else if (arg == "--port" && hasValue && ParseNumber(argv[i + 1], 65535, &port)) {
      ++i;
    } else if (arg == "--services-file" && hasValue) {
      servicesFile = argv[++i];
    } else if (arg == "--picture-size" && hasValue && ParseNumber(argv[i + 1], 1L << 30, &pictureSize)) {
      ++i;
    } else if (arg == "--picture-delay" && hasValue && ParseNumber(argv[i + 1], 600000, &pictureDelay)) {
      ++i;
    } else {
      std::cerr << "moque-emulator: bad argument: " << arg << "\n";
      PrintUsage();
      return 2;
    }
  }

  // Block the stop signals before the server's threads start, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  moque::emulator::ServiceEmulator emulator(fixtures ? moque::emulator::DataSet::Fixtures
                                                     : moque::emulator::DataSet::Demo);
  if (pictureSize >= 0) emulator.SetPictureSize(static_cast<size_t>(pictureSize));
  emulator.SetPictureDelayMs(static_cast<int>(pictureDelay));
  if (!emulator.Start(static_cast<int>(port))) {
    std::cerr << "moque-emulator: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  // Reached only once Start has succeeded, so a failed start leaves no services file and prints
  // none.
  std::string text = emulator.ServicesFileText();
  if (!servicesFile.empty()) {
    std::ofstream out(servicesFile, std::ios::binary);
    out << text;
    if (!out) {
      std::cerr << "moque-emulator: cannot write " << servicesFile << "\n";
      return 1;
    }
  }
  // Flushed because the process now waits; a reader on a pipe might otherwise not see the text
  // until the end.
  std::cout << text << std::flush;

  int signal = 0;
  // A signal sent during startup was blocked and stays pending, so it is taken here at once and
  // still leads to an orderly Stop.
  sigwait(&stopSignals, &signal);
  emulator.Stop();
  return 0;
}
