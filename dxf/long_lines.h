#ifndef SARVIN_DXF_LONG_LINES_H_
#define SARVIN_DXF_LONG_LINES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/text_file.h"

// Lines of any length in the general path of the line rule, in bounded
// memory. A line up to kHeldLineBytes is held whole, as ever; a longer one is
// streamed through where it is copied as it is read, and spooled to a scratch
// file where it has to wait (an inner code line of a group waits for the
// group's z). The output is the same byte for byte.
namespace sarvin {

inline constexpr std::size_t kHeldLineBytes = std::size_t{2} << 20;

// What the rule asks of a line longer than any it recognises depends only on
// the line without the blanks around it, and only where that is two
// characters long (a code written with blanks around it). The stand-in is a
// short line that answers every test of line_rule.h as the long line does.
class TrimmedForm {
 public:
  void Add(std::string_view bytes);
  std::string StandIn() const;

 private:
  std::string core_;  // from the first byte that is no blank, at most three
  bool blankAfterCore_ = false;
  bool longCore_ = false;
};

// Copies the rest of the current line of in, and its line end, to out as an
// output line. line gets the line, or for a line longer than kHeldLineBytes
// its stand-in, which was streamed through.
void CopyLine(TextFile& in, TextFile& out, std::string& line);

// An inner code line of a group, held until it is written.
class HeldLine {
 public:
  HeldLine() = default;
  HeldLine(const HeldLine&) = delete;
  HeldLine& operator=(const HeldLine&) = delete;
  ~HeldLine();

  // Reads the rest of the current line of in and passes its line end; the
  // part beyond kHeldLineBytes goes to a scratch file, whose failures are
  // told as failures to write the file named outName.
  void Read(TextFile& in, const std::string& outName);
  // The line as the tests of the rule see it (its stand-in when spooled).
  std::string_view ForRule() const { return spooled_ ? standIn_ : text_; }
  // The line, or its first kHeldLineBytes: more than a message shows.
  std::string_view Head() const { return text_; }
  // Writes the line and a line end to out.
  void Write(TextFile& out);

 private:
  std::string text_;
  std::string standIn_;
  std::string name_;
  bool spooled_ = false;
  int fd_ = -1;
  std::uint64_t spooledBytes_ = 0;
};

}  // namespace sarvin

#endif  // SARVIN_DXF_LONG_LINES_H_
