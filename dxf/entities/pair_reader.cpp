/*
 * Turns the bytes of a text DXF into pairs of a code line and a value line, through one buffer
 * that is refilled as the lines run out. The bytes not taken yet lie from begin_ to end_, and
 * ends_ holds the line ends found among them by buffer offset, so it must be set anew whenever
 * data is moved, added or dropped. NextPair takes two lines; a line whose end is not in the buffer
 * goes through NextLineRefilled, which calls Fill and searches on. DetectStart comes before the
 * first line of a reader that does not take its separator from another, because the search depends
 * on it.
 */
#include "dxf/entities/pair_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dxf/binary_dxf.h"
#include "dxf/entities/entity_error.h"

namespace sarvin::entities {

namespace {

// A stretch's reader (one for each worker on threads) takes its chunk a few
// reads at a time: its room is what a worker holds beside its chunk's image.
constexpr std::size_t kStretchBufferBytes = 64 << 10;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Shown(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string out;
  for (char c : text.substr(0, kShown)) {
    // The cast keeps bytes above 127, which may be negative as plain char, from being shown as
    // '?'.
    out += static_cast<unsigned char>(c) < 32 ? '?' : c;
  }
  if (text.size() > kShown) out += "...";
  return out;
}

// Bytes past the data that a block's compares may read.
constexpr std::size_t kSlack = 64;

}  // namespace

// Leaves code untouched when it returns false. What ShortCode refuses, such as "10", "1071" or "
// -1 ", is trimmed and summed digit by digit.
bool ParseCode(std::string_view text, int& code) {
  if (ShortCode(text, code)) return true;
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  bool negative = false;
  if (b < e && text[b] == '-') {
    negative = true;
    ++b;
  }
  // Group codes have at most four digits; nine keep the sum in an int.
  if (b == e || e - b > 9) return false;
  int value = 0;
  for (std::size_t i = b; i < e; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
    // A character below '0' wraps to a huge unsigned number, so one compare refuses both sides:
    // ':' gives 10 and '/' gives 4294967295.
    if (digit > 9) return false;
    value = value * 10 + static_cast<int>(digit);
  }
  code = negative ? -value : value;
  return true;
}

PairReader::PairReader(int fd) : fd_(fd), buffer_(kPairBufferBytes + kSlack) {}

// The stretch starts with started_ set, so DetectStart does not run on it; like must have found
// its line ends before it is passed here.
PairReader::PairReader(int fd, const PairReader& like, std::uint64_t begin, std::uint64_t end,
                       std::uint64_t line)
    : fd_(fd),
      positional_(true),
      position_(begin),
      limit_(end),
      buffer_(kStretchBufferBytes + kSlack),
      base_(begin),
      started_(true),
      line_(line - 1),
      ending_(like.ending_),
      separator_(like.separator_) {}

PairReader::PairReader(int fd, WholeFile)
    : fd_(fd), positional_(true), buffer_(kPairBufferBytes + kSlack) {}

// Leaves started_ and the separator alone, so reading goes on with the line ends already found.
void PairReader::SeekTo(std::uint64_t offset, std::uint64_t line) {
  if (!positional_ && lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
    ThrowSystem(errno, "impossibile rileggere il file DXF");
  position_ = offset;
  // The buffered bytes belong to the old place; with both at 0 the next line has to come from
  // Fill.
  begin_ = end_ = 0;
  base_ = offset;
  eof_ = false;
  line_ = line - 1;
  ends_ = LineEnds{};
}

void PairReader::Rewind() {
  if (!positional_ && lseek(fd_, 0, SEEK_SET) < 0)
    ThrowSystem(errno, "impossibile rileggere il file DXF");
  position_ = 0;
  begin_ = end_ = 0;
  base_ = 0;
  eof_ = false;
  // Makes DetectStart run again, which skips the byte order mark on this pass too.
  started_ = false;
  line_ = 0;
  ends_ = LineEnds{};
}

// Adds at least one byte after end_, or returns false at the end of the input. It may move or
// reallocate the data, so views and offsets taken before are void and the caller must call
// FindFrom.
bool PairReader::Fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    // base_ grows by what begin_ loses, so Offset gives the same answer before and after the move.
    base_ += begin_;
    begin_ = 0;
  }
  // The buffer is full of one unfinished line. Its data room doubles, say from 1 MiB to 2 MiB with
  // the 64 spare bytes kept on top, until it has reached 16 MiB.
  if (end_ == buffer_.size() - kSlack) {
    if (buffer_.size() - kSlack >= kMaxDxfLineBytes)
      ThrowBadFile(line_ + 1, "riga troppo lunga per un file DXF");
    buffer_.resize((buffer_.size() - kSlack) * 2 + kSlack);
  }
  for (;;) {
    std::size_t room = buffer_.size() - kSlack - end_;
    // A stretch must not read into the next one; once position_ reaches limit_ the room is 0,
    // which counts as the end of the input.
    if (positional_ && limit_ - position_ < room) {
      room = static_cast<std::size_t>(limit_ - position_);
    }
    const ssize_t got =
        !positional_ ? read(fd_, buffer_.data() + end_, room)
        : room == 0  ? 0
                     : pread(fd_, buffer_.data() + end_, room, static_cast<off_t>(position_));
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      position_ += static_cast<std::uint64_t>(got);
      return true;
    }
    if (got == 0) {
      eof_ = true;
      return false;
    }
    if (errno != EINTR) ThrowSystem(errno, "errore di lettura del file DXF");
  }
}

// The first bytes decide what the file is and how its lines end.
void PairReader::DetectStart() {
  started_ = true;
  // One read may bring only a few bytes, so it repeats until there are 4096 or the input ends.
  while (!eof_ && end_ - begin_ < 4096) {
    if (!Fill()) break;
  }
  const std::string_view head(buffer_.data() + begin_, end_ - begin_);
  if (head.substr(0, kBinaryDxfSentinel.size()) == kBinaryDxfSentinel) {
    ThrowBadFile(1, "DXF binario: si trasformano solo file DXF di testo (ASCII)");
  }
  if (head.substr(0, kDxfByteOrderMark.size()) == kDxfByteOrderMark) begin_ += kDxfByteOrderMark.size();
  const std::size_t first = head.find_first_of("\r\n");
  // Only a CR changes anything, as LF is the default. With CR LF the separator stays '\n' and the
  // CR is cut off each line; a lone CR becomes the separator itself.
  if (first != std::string_view::npos && head[first] == '\r') {
    const bool lf = first + 1 < head.size() && head[first + 1] == '\n';
    ending_ = lf ? LineEnd::kCrLf : LineEnd::kCr;
    separator_ = lf ? '\n' : '\r';
  }
  FindFrom(begin_);
}

bool PairReader::NextLineRefilled(std::string_view& line) {
  if (!started_) DetectStart();
  for (;;) {
    if (TakeBufferedLine(line)) return true;
    // The rest of the data holds no line end: more data, with the line
    // begun moved to the front of the buffer.
    const std::size_t scanned = end_ - begin_;
    if (!Fill()) {
      // Data that stops right after a line end has no further, empty line.
      if (begin_ == end_) return false;
      // The last line has no line end.
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      // Input cut between CR and LF leaves the CR on its last line.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      begin_ = end_;
      ++line_;
      return true;
    }
    // Only the new bytes are searched: if "10" stood there without its end, scanned is 2 and the
    // search starts at offset 2.
    FindFrom(begin_ + scanned);
  }
}

bool PairReader::NextPair(RawPair& pair) {
  std::string_view text;
  if (!NextLine(text)) return false;
  const std::uint64_t codeLine = line_;
  // The code is parsed before the value is fetched, since fetching it may move the buffer under
  // text.
  if (!ParseCode(text, pair.code)) return NotACode(text);
  if (!NextLine(pair.value)) NoValue(codeLine, pair.code);
  pair.line = codeLine;
  return true;
}

bool PairReader::NotACode(std::string_view text) {
  const std::uint64_t codeLine = line_;
  // Blank lines or a byte 26 at the very end are what old writers leave.
  const bool filler = text.find_first_not_of(" \t\x1a") == std::string_view::npos;
  if (filler) {
    std::string_view rest;
    bool onlyFiller = true;
    // Stops at the first line with other content or at the end of the input; onlyFiller tells
    // which. Such content makes the error name the first blank line, saved in codeLine.
    while (onlyFiller && NextLine(rest)) {
      onlyFiller = rest.find_first_not_of(" \t\x1a") == std::string_view::npos;
    }
    if (onlyFiller) return false;
  }
  ThrowBadFile(codeLine, "codice di gruppo non intero: \"" + Shown(text) + "\"");
}

void PairReader::NoValue(std::uint64_t codeLine, int code) {
  ThrowBadFile(codeLine, "file DXF troncato: manca il valore del codice " + std::to_string(code));
}

}  // namespace sarvin::entities
