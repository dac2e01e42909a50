#ifndef SARVIN_APP_PROGRESS_H_
#define SARVIN_APP_PROGRESS_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace sarvin {

// Shows, on the standard error, how far a transformation has come, once it
// has run for about a second and only when the standard error is a terminal:
// a pipe, a file or a test never sees it. The measure is the size the output
// file has reached against the size of the input (or, for an input of no
// known size, such as a FIFO, the bytes written), so the transformer itself
// is not slowed by it.
class ProgressWatch {
 public:
  // outputFd: the output while it is written (its size is read, nothing
  // else); inputSize: 0 when unknown.
  ProgressWatch(std::string label, int outputFd, std::uint64_t inputSize);
  ~ProgressWatch();

  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

 private:
  void Watch();

  std::string label_;
  int outputFd_;
  std::uint64_t inputSize_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace sarvin

#endif  // SARVIN_APP_PROGRESS_H_
