/*
 * Lays out DXF pairs in a buffer and, depending on fd_, writes it to a file, only counts it or
 * keeps it in memory. The methods that add a pair first reserve room for its longest form and only
 * then take pointers into the buffer, which may have moved. A writer in memory leaves gaps for
 * handles not yet known and lists them in deferred_; the writer of the output fills them in Chunk,
 * when the first number is known. Clear readies the writer in memory for its next chunk.
 */
#include "dxf/entities/pair_writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "dxf/entities/copy_bytes.h"
#include "dxf/entities/entity_error.h"
#include "dxf/entities/real_text.h"
#include "dxf/entities/record.h"

namespace sarvin::entities {

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;
constexpr std::size_t kChunkCopyBytes = 64 << 10;

using Codes = std::array<std::array<char, 8>, 1072>;

// Code 0 becomes two blanks, "0" and the line end; 1071 with CR LF takes six bytes, the longest
// entry, so byte 7 is free for the length.
constexpr Codes MakeCodes(bool crlf) {
  Codes table{};
  for (int code = 0; code < static_cast<int>(table.size()); ++code) {
    char* t = table[static_cast<std::size_t>(code)].data();
    int at = 0;
    if (code < 100) t[at++] = ' ';
    if (code < 10) t[at++] = ' ';
    for (int unit = 1000; unit >= 1; unit /= 10) {
      // Leading zeros are passed over, while unit 1 still prints code 0 as a digit. Code 105 skips
      // 1000, then gives 1, 0 and 5.
      if (code >= unit || unit == 1) t[at++] = static_cast<char>('0' + code / unit % 10);
    }
    if (crlf) t[at++] = '\r';
    t[at++] = '\n';
    t[7] = static_cast<char>(at);
  }
  return table;
}

constexpr Codes kLfCodes = MakeCodes(false);
constexpr Codes kCrLfCodes = MakeCodes(true);

}  // namespace

bool FormatReal(long double value, char* out, std::size_t& size) {
  double d = static_cast<double>(value);
  // Checked after the conversion, since a finite long double can be too large for a double.
  if (!std::isfinite(d)) return false;
  if (d == 0) d = 0;  // -0 as 0
  size = FormatShortest(d, out);
  return true;
}

// codes_ is set from crlf_, which works because the class declares crlf_ first.
PairWriter::PairWriter(int fd, LineEnd ending)
    : fd_(fd),
      cache_(kCachedReals),
      buffer_(kBufferBytes),
      crlf_(ending != LineEnd::kLf),
      codes_(CodeTable(crlf_)) {
  // LineEndAt copies both bytes whatever the ending and moves on by lineEndSize_, so room for two
  // is needed even with LF.
  lineEnd_[0] = crlf_ ? '\r' : '\n';
  lineEnd_[1] = '\n';
  lineEndSize_ = crlf_ ? 2 : 1;
}

void PairWriter::Drain(std::size_t need) {
  if (fd_ == kToMemory) {
    // A value larger than the doubled buffer still fits: 1 MiB in use and 3 MiB needed give 4 MiB,
    // not 2.
    buffer_.resize(std::max(buffer_.size() * 2, used_ + need));
    return;
  }
  Flush();
  if (buffer_.size() < need) buffer_.resize(need);
}

void PairWriter::WriteOut(const char* data, std::size_t size) {
  std::size_t done = 0;
  // On fd -1 the loop does not run, yet flushed_ below still grows, which keeps Offset right for a
  // counting pass. A short write goes on from done.
  while (fd_ >= 0 && done < size) {
    const ssize_t wrote = write(fd_, data + done, size - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      ThrowWriteFailure(errno);
    }
    done += static_cast<std::size_t>(wrote);
  }
  flushed_ += size;
}

void PairWriter::Flush() {
  // The offsets in deferred_ count from the start of the buffer, so a writer in memory must keep
  // all its bytes there.
  if (fd_ == kToMemory) return;
  WriteOut(buffer_.data(), used_);
  used_ = 0;
}

void PairWriter::Patch(std::uint64_t offset, std::string_view text) {
  if (fd_ < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    // pwrite leaves the descriptor's own offset where it is, so later flushes still go on after
    // the last one.
    const ssize_t wrote =
        pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(offset + done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      ThrowWriteFailure(errno);
    }
    done += static_cast<std::size_t>(wrote);
  }
}

const PairWriter::CodeText* PairWriter::CodeTable(bool crlf) {
  // CodeAt checks a code against kTableCodes alone before it indexes the table.
  static_assert(kLfCodes.size() == kTableCodes);
  return crlf ? kCrLfCodes.data() : kLfCodes.data();
}

// A code the table has not (negative, or beyond the format's).
char* PairWriter::OtherCodeAt(int code, char* out) const {
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, code);
  const std::size_t n = static_cast<std::size_t>(r.ptr - digits);
  // -5 gets one blank before it, 5000 gets none.
  const std::size_t pad = n < 3 ? 3 - n : 0;
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, digits, n);
  return LineEndAt(out + pad + n);
}

// The text of a real not in the cache, put there too; out as for RealAt.
[[gnu::flatten]] char* PairWriter::NewRealAt(double d, std::uint64_t bits, char* out) {
  if (!std::isfinite(d)) {
    ThrowSystem(ERANGE, "un valore trasformato esce dall'intervallo dei numeri del DXF");
  }
  if (d == 0) d = 0;  // -0 as 0
  const std::size_t size = FormatShortest(d, out);
  // Takes the place of whatever real had this slot. The slot comes from the bits before the sign
  // was dropped, so -0 is found again under its own bits, with the text of 0.
  CachedReal& cached = cache_[CacheSlot(bits)];
  cached.bits = bits;
  cached.size = static_cast<std::uint8_t>(size);
  std::memcpy(cached.text, out, kMaxRealChars);
  return LineEndAt(out + size);
}

void PairWriter::Int(int code, long long value) {
  // The longest value, "-9223372036854775808", has 20 characters, so to_chars cannot run out of
  // its 24.
  Reserve(kCodeRoom + 24 + 2);
  char* out = CodeAt(code, buffer_.data() + used_);
  out = std::to_chars(out, out + 24, value).ptr;
  used_ = static_cast<std::size_t>(LineEndAt(out) - buffer_.data());
}


void PairWriter::Handle(int code, std::uint64_t handle) {
  Reserve(kCodeRoom + 16 + 2);
  char* out = CodeAt(code, buffer_.data() + used_);
  if (fd_ == kToMemory && handle >= kDeferredHandle) {
    const auto offset = static_cast<std::uint64_t>(out - buffer_.data());
    // The gap is noted by its offset, not by a pointer, because the buffer may grow later;
    // kDeferredHandle + 3 is stored as index 3.
    deferred_.push_back({offset, handle - kDeferredHandle});
    std::memset(out, '0', deferredWidth_);
    out += deferredWidth_;
  } else {
    out = HandleAt(handle, out);
  }
  used_ = static_cast<std::size_t>(LineEndAt(out) - buffer_.data());
}

void PairWriter::Clear(std::size_t width) {
  used_ = 0;
  flushed_ = 0;
  deferred_.clear();
  deferredWidth_ = width;
}

// One hexadecimal digit for each four bits, and 1 for handle 0: 0xFF gives 2, 0x100 gives 3.
std::size_t HandleWidth(std::uint64_t handle) {
  std::size_t width = 1;
  while (handle >>= 4) ++width;
  return width;
}

void PairWriter::Chunk(PairWriter& chunk, std::uint64_t firstHandle, std::uint64_t newHandles) {
  char* data = chunk.buffer_.data();
  // With width 2, 32 handles from 0xA0 end at 0xBF and fit their gaps; from 0xF0 they end at
  // 0x10F, which needs three digits, so the chunk is laid out again.
  const std::size_t width = chunk.deferredWidth_;
  // The widths grow with the handles: the first and the last tell them all.
  if (chunk.deferred_.empty() ||
      (HandleWidth(firstHandle) == width && HandleWidth(firstHandle + newHandles - 1) == width)) {
    for (const DeferredHandle& d : chunk.deferred_) {
      HandleAt(firstHandle + d.index, data + d.offset);
    }
    // A small image joins the buffer; a large one (most: a chunk's image is
    // about three times its input) is written from where it is, rather than
    // copied once more on the thread that writes the whole output.
    if (chunk.used_ <= kChunkCopyBytes && chunk.used_ <= buffer_.size() - used_) {
      std::memcpy(buffer_.data() + used_, data, chunk.used_);
      used_ += chunk.used_;
      return;
    }
    // The pairs already buffered come before the chunk in the output, so they must go out first.
    Flush();
    WriteOut(data, chunk.used_);
    return;
  }
  // Through the buffer, each handle's text put between the pieces around it.
  std::size_t at = 0;
  // Copies the chunk's bytes from at up to stop, in parts where a piece is larger than the room
  // left.
  const auto copy = [&](std::size_t stop) {
    while (at < stop) {
      if (used_ == buffer_.size()) Flush();
      const std::size_t n = std::min(stop - at, buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, data + at, n);
      used_ += n;
      at += n;
    }
  };
  for (const DeferredHandle& d : chunk.deferred_) {
    copy(d.offset);
    // Steps over the gap: with one at offset 10 and width 2, bytes 0 to 9 are copied, the handle
    // is written at its own width and copying resumes at 12. This relies on the offsets rising, as
    // Handle appends them in writing order.
    at += width;
    Reserve(16);
    used_ = static_cast<std::size_t>(HandleAt(firstHandle + d.index, buffer_.data() + used_) -
                                     buffer_.data());
  }
  // What follows the last gap.
  copy(chunk.used_);
}

}  // namespace sarvin::entities
