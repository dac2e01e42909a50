#ifndef SARVIN_TESTS_FUZZ_REFERENCE_READER_H_
#define SARVIN_TESTS_FUZZ_REFERENCE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace sarvin::fuzz {

// The reading rules of the text layer, over bytes held whole in memory: the
// slow, obvious path that the buffered reader of a TextFile must agree with
// however its input arrives.
class ReferenceReader {
 public:
  static constexpr unsigned char kEndOfText = 26;

  explicit ReferenceReader(std::string_view bytes) : bytes_(bytes) {}

  // No byte left, or a byte 26 next.
  bool AtEnd() const { return pos_ >= bytes_.size() || Byte(pos_) == kEndOfText; }
  // A byte 26 next, and bytes after it.
  bool BytesBeyondEnd() const { return pos_ + 1 < bytes_.size() && Byte(pos_) == kEndOfText; }

  // The token a number read takes: blanks and control bytes are skipped
  // across lines, then every byte above 32 is taken. Empty where the input
  // ends first; that read gives 0 without error.
  std::string NumberToken() {
    while (!AtEnd() && Byte(pos_) <= ' ')
      ++pos_;
    const std::size_t start = pos_;
    while (pos_ < bytes_.size() && Byte(pos_) > ' ')
      ++pos_;
    return std::string(bytes_.substr(start, pos_ - start));
  }

  // Up to the line end or a byte 26, without any CR; a byte 26 is passed over.
  std::string RestOfLine() {
    std::string line;
    while (pos_ < bytes_.size() && bytes_[pos_] != '\n' && Byte(pos_) != kEndOfText) {
      if (bytes_[pos_] != '\r') line += bytes_[pos_];
      ++pos_;
    }
    if (pos_ < bytes_.size() && Byte(pos_) == kEndOfText) ++pos_;
    return line;
  }

  // The next byte, left in place when it is the LF of an empty line; 26 at the
  // end.
  char AnswerChar() {
    if (AtEnd()) return static_cast<char>(kEndOfText);
    const char c = bytes_[pos_];
    if (c != '\n') ++pos_;
    return c;
  }

  // Up to and including the next LF; a byte 26 stops it in place.
  void SkipLine() {
    while (pos_ < bytes_.size() && Byte(pos_) != kEndOfText) {
      if (bytes_[pos_++] == '\n') return;
    }
  }

 private:
  unsigned char Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace sarvin::fuzz

#endif  // SARVIN_TESTS_FUZZ_REFERENCE_READER_H_
