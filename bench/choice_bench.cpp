// The choice of transformer on a drawing file, against reading the file: the
// cost the dialogue adds before the line rule runs.
//
//   choice_bench FILE
//
// Prints, for one, two and every usable worker, the median of nine passes,
// the megabytes a second and the ratio to reading the file in 1 MiB blocks,
// measured in the same run with the file in the page cache.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "dxf/line_rule_choice.h"
#include "textio/platform.h"

namespace {

constexpr int kPasses = 9;

template <typename Work>
double MedianSeconds(Work work) {
  std::vector<double> times;
  for (int k = 0; k < kPasses; ++k) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[kPasses / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: choice_bench FILE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const double megabytes = static_cast<double>(lseek(fd, 0, SEEK_END)) / 1e6;
  std::vector<char> block(1 << 20);
  const double read = MedianSeconds([&] {
    for (off_t at = 0;; ) {
      const ssize_t got = pread(fd, block.data(), block.size(), at);
      if (got <= 0) break;
      at += got;
    }
  });
  std::printf("file: %.1f MB; reading it: %.4f s, %.0f MB/s\n", megabytes, read, megabytes / read);
  const unsigned all = sarvin::platform::UsableProcessors();
  for (const unsigned workers : {1u, 2u, all}) {
    bool lineRule = false;
    const double seconds = MedianSeconds([&] {
      lineRule = sarvin::ChooseTransformer(fd, workers).lineRule;
    });
    std::printf("choice, %2u workers: %.4f s, %5.0f MB/s, ratio to reading %.2f (%s)\n", workers,
                seconds, megabytes / seconds, seconds / read,
                lineRule ? "line rule" : "entity by entity");
  }
  close(fd);
  return 0;
}
