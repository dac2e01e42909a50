#ifndef SARVIN_DXF_ENTITIES_PAIR_READER_H_
#define SARVIN_DXF_ENTITIES_PAIR_READER_H_

#include <emmintrin.h>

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

// No DXF writer puts more than a few thousand bytes on a line; a line beyond
// this is a file of another kind, not worth the memory to hold.
inline constexpr std::size_t kMaxDxfLineBytes = 16u << 20;
// What a reader of the whole file takes at a time (the survey's scanner too).
inline constexpr std::size_t kPairBufferBytes = 1u << 20;
// Skipped before the first code.
inline constexpr std::string_view kDxfByteOrderMark = "\xEF\xBB\xBF";

// The line ends of a buffer, found 64 bytes at a time as the bits of one
// word: a DXF line is a few bytes long, and a search begun for each of them
// costs more than the line. The buffer must be readable 64 bytes past its
// data's end.
struct LineEnds {
  std::size_t block = 0;   // the 64 bytes whose line ends mask holds
  std::uint64_t mask = 0;  // those not taken yet

  // The line ends among the 64 bytes from block on, as bits.
  static std::uint64_t Bits(const char* data, std::size_t block, std::size_t end,
                            char separator) {
    const __m128i sep = _mm_set1_epi8(separator);
    const char* p = data + block;
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      m |= static_cast<std::uint64_t>(
               static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, sep))))
           << (16 * k);
    }
    if (block + 64 > end) m &= (std::uint64_t{1} << (end - block)) - 1;
    return m;
  }

  // The line ends from offset from on.
  void From(const char* data, std::size_t from, std::size_t end, char separator) {
    block = from & ~std::size_t{63};
    mask = end > block ? Bits(data, block, end, separator) & (~std::uint64_t{0} << (from - block))
                       : 0;
  }

  // The next line end in the data, or end when there is none.
  std::size_t Next(const char* data, std::size_t end, char separator) {
    while (mask == 0) {
      if (block + 64 >= end) return end;
      block += 64;
      mask = Bits(data, block, end, separator);
    }
    const std::size_t at = block + static_cast<std::size_t>(__builtin_ctzll(mask));
    mask &= mask - 1;
    return at;
  }
};

// The code of a code line, or false when it is not an integer (blanks and
// tabs around it allowed).
bool ParseCode(std::string_view text, int& code);

// The code of a line of three characters, right-aligned digits ("  0",
// " 10", "100"), as nearly every writer puts them; false for any other line,
// which ParseCode then reads.
inline bool ShortCode(std::string_view text, int& code) {
  if (text.size() != 3) return false;
  const unsigned a = static_cast<unsigned char>(text[0]) - '0';
  const unsigned b = static_cast<unsigned char>(text[1]) - '0';
  const unsigned c = static_cast<unsigned char>(text[2]) - '0';
  if (c > 9) return false;
  if (a <= 9 && b <= 9) {
    code = static_cast<int>(a * 100 + b * 10 + c);
    return true;
  }
  if (text[0] == ' ' && (b <= 9 || text[1] == ' ')) {
    code = static_cast<int>((b <= 9 ? b * 10 : 0) + c);
    return true;
  }
  return false;
}

// Streams the pairs of a file descriptor through one big buffer, with no
// allocation per pair. Codes are integers whatever their blanks (" 10", "10",
// "  10"); a UTF-8 byte order mark before the first code is skipped. Throws
// EntityError for a binary DXF, a code that is not an integer, a code line
// with no value line after it (a cut file), a line longer than any DXF line
// can be, and a failed read.
class PairReader {
 public:
  explicit PairReader(int fd);
  // A reader of the bytes [begin, end) of the file, whose first line is the
  // file's line `line`, ending its lines as `like` has found the file does.
  // It reads at given offsets and leaves the file's offset alone, so that
  // readers of different stretches of one file can work side by side.
  PairReader(int fd, const PairReader& like, std::uint64_t begin, std::uint64_t end,
             std::uint64_t line);
  // A reader of the whole file at given offsets, which finds how its lines
  // end itself: a look at another part of the file that moves no other
  // reader.
  static constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
  struct WholeFile {};
  PairReader(int fd, WholeFile);
  PairReader(const PairReader&) = delete;
  PairReader& operator=(const PairReader&) = delete;

  // The next pair; false at the end of the input after a whole pair (a blank
  // line or byte 26 ending the file counts as its end, as old writers leave).
  // Nearly every pair stands whole in the buffer with a code of three
  // characters: taken here, with no call, on copies of the reader's state
  // (which then stays in registers) put back once the pair is whole.
  bool Next(RawPair& pair) {
    if (started_) {
      const char* const data = buffer_.data();
      const std::size_t end = end_;
      const char separator = separator_;
      LineEnds ends = ends_;
      const std::size_t codeEnd = ends.Next(data, end, separator);
      const std::size_t valueEnd = codeEnd < end ? ends.Next(data, end, separator) : end;
      if (valueEnd < end) {
        const std::size_t begin = begin_;
        std::size_t codeLength = codeEnd - begin;
        std::size_t valueLength = valueEnd - codeEnd - 1;
        if (separator == '\n') {
          if (codeLength > 0 && data[codeEnd - 1] == '\r') --codeLength;
          if (valueLength > 0 && data[valueEnd - 1] == '\r') --valueLength;
        }
        int code = 0;
        if (ShortCode(std::string_view(data + begin, codeLength), code)) {
          const std::uint64_t line = line_ + 1;
          ends_ = ends;
          begin_ = valueEnd + 1;
          line_ = line + 1;
          pair.code = code;
          pair.value = std::string_view(data + codeEnd + 1, valueLength);
          pair.line = line;
          return true;
        }
      }
    }
    return NextPair(pair);
  }
  // How the file ends its lines, read off its first bytes (which also tell
  // a binary DXF); called before the first pair, it reads them now.
  LineEnd Ending() {
    if (!started_) DetectStart();
    return ending_;
  }
  // Back to the first byte, for a second pass over a regular file.
  void Rewind();
  // On from the pair at offset, the file's line `line` (a regular file's,
  // read by this reader before): where the stretches others have read end.
  void SeekTo(std::uint64_t offset, std::uint64_t line);
  // A reader of a stretch on to another one, [begin, end) from the line
  // `line`, keeping its room.
  void Stretch(std::uint64_t begin, std::uint64_t end, std::uint64_t line) {
    limit_ = end;
    SeekTo(begin, line);
  }
  // The line of the last line read.
  std::uint64_t Line() const { return line_; }
  // The file offset of the first byte not read yet: after Next, where the
  // next pair begins.
  std::uint64_t Offset() const { return base_ + begin_; }
  int Fd() const { return fd_; }

 private:
  // Next, any pair.
  bool NextPair(RawPair& pair);
  // The next line without its line end; false at the end of the input.
  bool NextLine(std::string_view& line) {
    return (started_ && TakeBufferedLine(line)) || NextLineRefilled(line);
  }
  // The next line if its line end is in the buffer.
  bool TakeBufferedLine(std::string_view& line) {
    const std::size_t stop = NextEnd();
    if (stop >= end_) return false;
    const char* start = buffer_.data() + begin_;
    std::size_t length = stop - begin_;
    if (separator_ == '\n' && length > 0 && start[length - 1] == '\r') --length;
    line = std::string_view(start, length);
    begin_ = stop + 1;
    ++line_;
    return true;
  }
  // The same where the buffer holds no more line ends (or nothing has been
  // read yet).
  bool NextLineRefilled(std::string_view& line);
  // What a code line that is no integer means: the end of the file, when
  // only blank lines (or bytes 26) follow it, which old writers leave; else
  // it throws.
  bool NotACode(std::string_view text);
  [[noreturn]] void NoValue(std::uint64_t codeLine, int code);
  bool Fill();
  void DetectStart();
  std::size_t NextEnd() { return ends_.Next(buffer_.data(), end_, separator_); }
  void FindFrom(std::size_t from) { ends_.From(buffer_.data(), from, end_, separator_); }

  int fd_;
  // Reads by pread from position_ up to limit_ (a stretch of the file), not
  // by read.
  bool positional_ = false;
  std::uint64_t position_ = 0;
  std::uint64_t limit_ = kToTheEnd;
  std::vector<char> buffer_;  // the data, then room for a block's compares
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t base_ = 0;    // file offset of the buffer's first byte
  LineEnds ends_;
  bool eof_ = false;
  bool started_ = false;
  std::uint64_t line_ = 0;
  LineEnd ending_ = LineEnd::kLf;
  char separator_ = '\n';
};

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_PAIR_READER_H_
