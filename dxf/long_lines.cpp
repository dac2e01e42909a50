#include "dxf/long_lines.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "textio/platform.h"
#include "textio/run_time_error.h"

namespace sarvin {

namespace {

// The bytes moved at a time beyond the part held.
constexpr std::size_t kPiece = std::size_t{64} << 10;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

void TrimmedForm::Add(std::string_view bytes) {
  for (const char c : bytes) {
    if (longCore_) return;
    if (IsBlank(c)) {
      blankAfterCore_ = !core_.empty();
      continue;
    }
    // A byte that is no blank after a blank that came after the core makes
    // the core three characters or more, as does a third one.
    if (blankAfterCore_ || core_.size() == 2) {
      longCore_ = true;
      return;
    }
    core_ += c;
  }
}

std::string TrimmedForm::StandIn() const {
  // Blanks on both sides: four characters or more, so never an exact code
  // line or ENTITIES, and trimmed as the long line is.
  if (longCore_) return " ... ";
  return " " + core_ + " ";
}

void CopyLine(TextFile& in, TextFile& out, std::string& line) {
  line.clear();
  if (ReadLinePart(in, line, kHeldLineBytes)) {
    SkipLine(in);
    CheckIo();
    WriteStr(out, line);
    WriteLineEnd(out);
    CheckIo();
    return;
  }
  CheckIo();
  TrimmedForm form;
  form.Add(line);
  WriteStr(out, line);
  CheckIo();
  for (bool done = false; !done;) {
    line.clear();
    done = ReadLinePart(in, line, kPiece);
    CheckIo();
    form.Add(line);
    WriteStr(out, line);
    CheckIo();
  }
  SkipLine(in);
  CheckIo();
  WriteLineEnd(out);
  CheckIo();
  line = form.StandIn();
}

HeldLine::~HeldLine() {
  if (fd_ >= 0) platform::Close(fd_);
}

void HeldLine::Read(TextFile& in, const std::string& outName) {
  text_.clear();
  spooled_ = false;
  spooledBytes_ = 0;
  name_ = outName;
  if (!ReadLinePart(in, text_, kHeldLineBytes)) {
    CheckIo();
    spooled_ = true;
    if (fd_ < 0) {
      const int error = platform::CreateScratchFile(fd_);
      if (error != 0) SetPendingError(error, IoOperation::kWrite, name_);
      CheckIo();
    }
    TrimmedForm form;
    form.Add(text_);
    std::string piece;
    for (bool done = false; !done;) {
      piece.clear();
      done = ReadLinePart(in, piece, kPiece);
      CheckIo();
      form.Add(piece);
      // At the offset, so that the file is used again from its start.
      const int error = platform::WriteAt(fd_, spooledBytes_, piece.data(), piece.size());
      if (error != 0) SetPendingError(error, IoOperation::kWrite, name_);
      CheckIo();
      spooledBytes_ += piece.size();
    }
    standIn_ = form.StandIn();
  }
  SkipLine(in);
  CheckIo();
}

void HeldLine::Write(TextFile& out) {
  WriteStr(out, text_);
  CheckIo();
  if (spooled_) {
    std::vector<char> piece(kPiece);
    for (std::uint64_t at = 0; at < spooledBytes_;) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, spooledBytes_ - at));
      std::size_t got = 0;
      int error = platform::ReadAt(fd_, at, piece.data(), want, got);
      if (error == 0 && got != want) error = EIO;
      if (error != 0) SetPendingError(error, IoOperation::kWrite, name_);
      CheckIo();
      WriteStr(out, std::string_view(piece.data(), got));
      CheckIo();
      at += got;
    }
  }
  WriteLineEnd(out);
  CheckIo();
}

}  // namespace sarvin
