#ifndef SARVIN_DXF_ENTITIES_PAIR_READER_H_
#define SARVIN_DXF_ENTITIES_PAIR_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sarvin::entities {

// One group of an ASCII DXF file: the code line read as an integer, the value
// line as it stands (without its line end). The value lives in the reader's
// buffer and is valid until the next call of Next.
struct RawPair {
  int code = 0;
  std::string_view value;
  std::uint64_t line = 0;  // of the code line, counted from 1
};

// How the input ends its lines; the output ends them the same way (a file
// ending them with a lone CR gets CR LF, the nearest ending every reader takes).
enum class LineEnd { kLf, kCrLf, kCr };

// Streams the pairs of a file descriptor through one big buffer, with no
// allocation per pair. Codes are integers whatever their blanks (" 10", "10",
// "  10"); a UTF-8 byte order mark before the first code is skipped. Throws
// EntityError for a binary DXF, a code that is not an integer, a code line
// with no value line after it (a cut file), a line longer than any DXF line
// can be, and a failed read.
class PairReader {
 public:
  explicit PairReader(int fd);
  PairReader(const PairReader&) = delete;
  PairReader& operator=(const PairReader&) = delete;

  // The next pair; false at the end of the input after a whole pair (a blank
  // line or byte 26 ending the file counts as its end, as old writers leave).
  bool Next(RawPair& pair);
  // How the file ends its lines, read off its first bytes (which also tell
  // a binary DXF); called before the first pair, it reads them now.
  LineEnd Ending() {
    if (!started_) DetectStart();
    return ending_;
  }
  // Back to the first byte, for a second pass over a regular file.
  void Rewind();
  // The file offset of the first byte not read yet: after Next, where the
  // next pair begins.
  std::uint64_t Offset() const { return base_ + begin_; }
  int Fd() const { return fd_; }

 private:
  bool NextLine(std::string_view& line);
  bool Fill();
  void DetectStart();
  // The line ends are found 64 bytes at a time, as the bits of one word: a
  // DXF line is a few bytes long, and a search begun for each of them costs
  // more than the line.
  std::uint64_t Mask(std::size_t block) const;
  std::size_t NextEnd();
  void FindFrom(std::size_t from);

  int fd_;
  std::vector<char> buffer_;  // the data, then room for a block's compares
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t base_ = 0;    // file offset of the buffer's first byte
  std::size_t block_ = 0;     // the 64 bytes whose line ends mask_ holds
  std::uint64_t mask_ = 0;    // those not taken yet
  bool eof_ = false;
  bool started_ = false;
  std::uint64_t line_ = 0;
  LineEnd ending_ = LineEnd::kLf;
  char separator_ = '\n';
};

// The code of a code line, or false when it is not an integer (blanks and
// tabs around it allowed).
bool ParseCode(std::string_view text, int& code);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_PAIR_READER_H_
