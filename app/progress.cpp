#include "app/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "textio/platform.h"

namespace sarvin {

namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kStep = std::chrono::milliseconds(250);
// Short of 100 until the file is complete: the output of a drawing may be a
// little longer than its input.
constexpr std::uint64_t kMostShown = 99;
constexpr std::uint64_t kMegabyte = 1000 * 1000;

void Show(const std::string& text) {
  // A line that cannot be shown changes nothing else.
  platform::Write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

ProgressWatch::ProgressWatch(std::string label, int outputFd, std::uint64_t inputSize)
    : label_(std::move(label)), outputFd_(outputFd), inputSize_(inputSize) {
  struct stat info;
  if (!platform::IsTerminal(STDERR_FILENO) || fstat(outputFd_, &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return;
  }
  thread_ = std::thread([this] { Watch(); });
}

ProgressWatch::~ProgressWatch() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  done_.notify_all();
  thread_.join();
}

void ProgressWatch::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (done_.wait_for(lock, kQuietTime, [this] { return stopping_; })) return;
  std::size_t shownLength = 0;
  do {
    struct stat info;
    if (fstat(outputFd_, &info) != 0) break;
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    std::string text = "\rsarvin: " + label_ + " ";
    if (inputSize_ > 0) {
      text += std::to_string(std::min(kMostShown, size / (inputSize_ / 100 + 1))) + "%";
    } else {
      text += std::to_string(size / kMegabyte) + " MB scritti";
    }
    Show(text);
    shownLength = std::max(shownLength, text.size());
  } while (!done_.wait_for(lock, kStep, [this] { return stopping_; }));
  // The line is cleared for what the program writes next.
  std::string blank(shownLength + 1, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  Show(blank);
}

}  // namespace sarvin
