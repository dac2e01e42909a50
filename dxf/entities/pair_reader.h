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

 private:
  bool NextLine(std::string_view& line);
  bool Fill();
  void DetectStart();

  int fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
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
