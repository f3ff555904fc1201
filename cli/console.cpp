/*
 * Prints lines on standard error and standard output while keeping a live progress line below
 * them. Each print erases the drawn line, writes its own text and draws the progress again, all
 * under one mutex so that threads cannot mix their output. A failed write to standard output is
 * remembered for the whole process, not per Console.
 */
#include "console.h"

#include <atomic>
#include <cerrno>

namespace moque::cli {
namespace {

std::atomic<int> outputError{0};
std::atomic<bool> outputFailed{false};

}  // namespace

bool OutputFailed() { return outputFailed.load(); }
int OutputError() { return outputError.load(); }

Console::Console(bool progressLine) : progressEnabled_(progressLine) {}

std::string TerminalText(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so UTF-8 bytes from 0x80 up pass the test below instead of comparing as negative.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (b == '\n' || (b >= 0x20 && b != 0x7F)) {
      out += text[i];
    } else {
      // Byte 0x1B gives digits 1 and b; a tab shows as "\x09".
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

void Console::EraseProgressLocked() {
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }
}

void Console::DrawProgressLocked() {
  if (!progressEnabled_ || progress_.empty()) return;
  std::fputs("\r\033[K", stderr);
  std::fputs(progress_.c_str(), stderr);
  drawn_ = true;
  std::fflush(stderr);
}

void Console::Error(const std::string& utf8Line) {
  std::lock_guard lock(mutex_);
  EraseProgressLocked();
  std::fputs(utf8Line.c_str(), stderr);
  std::fputc('\n', stderr);
  DrawProgressLocked();
  std::fflush(stderr);
}

void Console::Output(const std::string& utf8Line) {
  std::lock_guard lock(mutex_);
  EraseProgressLocked();
  // The erase must reach the terminal before the line on the other stream does.
  std::fflush(stderr);
  errno = 0;
  if (std::fputs(utf8Line.c_str(), stdout) == EOF || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
    // Only the first failure stores its errno; later ones leave it.
    if (!outputFailed.exchange(true)) outputError.store(errno);
  }
  DrawProgressLocked();
}

void Console::SetProgress(const std::string& utf8Text) {
  if (!progressEnabled_) return;
  std::lock_guard lock(mutex_);
  progress_ = utf8Text;
  DrawProgressLocked();
}

void Console::ClearProgress() {
  std::lock_guard lock(mutex_);
  EraseProgressLocked();
  progress_.clear();
  std::fflush(stderr);
}

}  // namespace moque::cli
