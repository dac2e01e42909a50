#ifndef SARVIN_DXF_ENTITIES_PAIR_WRITER_H_
#define SARVIN_DXF_ENTITIES_PAIR_WRITER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dxf/entities/copy_bytes.h"
#include "dxf/entities/pair_reader.h"
#include "dxf/entities/real_text.h"
#include "geometry/vec3.h"

namespace sarvin::entities {

// The new handles of a chunk transformed before the chunks ahead of it are:
// their number among the chunk's new handles, from this on. The writer of the
// output puts the handle each stands for in its place, once it knows how many
// the chunks before have taken. No file's handle comes near: a transformation
// on threads takes files whose handles stay below it.
inline constexpr std::uint64_t kDeferredHandle = std::uint64_t{1} << 63;
struct DeferredHandle {
  std::uint64_t offset = 0;  // in the chunk's bytes, where the handle's text goes
  std::uint64_t index = 0;
};

// The characters of a handle's text.
std::size_t HandleWidth(std::uint64_t handle);

// Writes pairs as AutoCAD writes them: the code right-aligned in three
// columns, the value on the next line, the input's line ends. Reals are the
// shortest text that reads back as the same double (the file's own
// precision), so a value read and written unchanged keeps its double exactly.
// Throws EntityError with the system's errno when a write fails (28 for a full
// disk). A writer built on fd -1 counts the bytes and writes nothing, for a
// first pass; one built on kToMemory keeps what it writes (a chunk written on
// a thread of its own, for the writer of the output to put in its place).
class PairWriter {
 public:
  static constexpr int kToMemory = -2;
  PairWriter(int fd, LineEnd ending);
  PairWriter(const PairWriter&) = delete;
  PairWriter& operator=(const PairWriter&) = delete;

  // Text, Real and Point are written here, where their callers can take
  // them in: most of what the transformer does is write them.
  void Text(int code, std::string_view value) {
    Reserve(kCodeRoom + value.size() + 2);
    char* const out = CodeAt(code, buffer_.data() + used_);
    CopyBytes(out, value.data(), value.size());
    used_ = static_cast<std::size_t>(LineEndAt(out + value.size()) - buffer_.data());
  }
  // The doubles are taken first: an 80-bit value kept across the buffer's
  // check would go to memory and back, which costs more than its writing.
  void Real(int code, long double value) {
    const double d = static_cast<double>(value);
    Reserve(kRealRoom);
    char* const end = RealAt(d, CodeAt(code, buffer_.data() + used_));
    used_ = static_cast<std::size_t>(end - buffer_.data());
  }
  void Int(int code, long long value);
  // code, code + 10 and code + 20: the three coordinates of a point or vector.
  void Point(int code, Vec3 p) {
    const double x = static_cast<double>(p.x), y = static_cast<double>(p.y),
                 z = static_cast<double>(p.z);
    Reserve(3 * kRealRoom);
    char* out = RealAt(x, CodeAt(code, buffer_.data() + used_));
    out = RealAt(y, CodeAt(code + 10, out));
    out = RealAt(z, CodeAt(code + 20, out));
    used_ = static_cast<std::size_t>(out - buffer_.data());
  }
  // A hexadecimal handle, upper case as AutoCAD writes it. In memory, a
  // deferred handle (from kDeferredHandle on) is left out and its place kept.
  void Handle(int code, std::uint64_t handle);
  // What a writer in memory holds, its deferred handles numbered from
  // firstHandle on (newHandles of them): the chunk in its place in the
  // output. Where every handle's text has the width the chunk kept for each,
  // the texts go into their places and the chunk is written from where it
  // is; else it is laid out again around them.
  void Chunk(PairWriter& chunk, std::uint64_t firstHandle, std::uint64_t newHandles);
  // A writer in memory empty again, keeping its room for the next chunk; it
  // keeps width bytes for each deferred handle (the width of the handles it
  // is likely to get: those the output has come to).
  void Clear(std::size_t width);

  // Bytes written so far, the buffered ones included: where the next value
  // would start.
  std::uint64_t Offset() const { return flushed_ + used_; }
  LineEnd Ending() const { return crlf_ ? LineEnd::kCrLf : LineEnd::kLf; }
  void Flush();
  // Overwrites bytes already flushed (a fixed-width placeholder).
  void Patch(std::uint64_t offset, std::string_view text);

 private:
  // The most a code and its line end take: "-2147483648" and CR LF.
  static constexpr std::size_t kCodeRoom = 16;
  // The most a real's pair takes, its text's room included.
  static constexpr std::size_t kRealRoom = kCodeRoom + kShortestRoom + 2;
  // The codes of the format, 0 to 1071, each as it is written: right-aligned
  // in three columns with its line end, in the first bytes of eight, the last
  // telling how many. One copy of a word writes the code; the bytes past its
  // text are written over by what follows.
  static constexpr int kTableCodes = 1072;
  using CodeText = std::array<char, 8>;
  static const CodeText* CodeTable(bool crlf);

  // The code right-aligned in three columns and its line end, at out (room
  // for kCodeRoom bytes); returns the end.
  char* CodeAt(int code, char* out) const {
    if (static_cast<unsigned>(code) < static_cast<unsigned>(kTableCodes)) [[likely]] {
      const char* const text = codes_[code].data();
      std::memcpy(out, text, 8);
      return out + text[7];
    }
    return OtherCodeAt(code, out);
  }
  char* OtherCodeAt(int code, char* out) const;
  char* LineEndAt(char* out) const {
    std::memcpy(out, lineEnd_, 2);
    return out + lineEndSize_;
  }
  // A real's text and line end at out (room for kShortestRoom + 2); returns
  // the end. The texts of the reals met last are copied from the cache.
  char* RealAt(double d, char* out) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const CachedReal& cached = cache_[CacheSlot(bits)];
    if (cached.bits != bits || cached.size == 0) return NewRealAt(d, bits, out);
    std::memcpy(out, cached.text, kMaxRealChars);
    return LineEndAt(out + cached.size);
  }
  char* NewRealAt(double d, std::uint64_t bits, char* out);
  void Reserve(std::size_t size) {
    if (buffer_.size() - used_ < size) Drain(size);
  }
  void Drain(std::size_t need);
  // Writes the bytes to the file (a counting writer only counts them).
  void WriteOut(const char* data, std::size_t size);

  // The texts of the reals written last, by their double: a drawing repeats
  // its normals, its zeros and its full turns far more often than the
  // shortest text of a double is cheap to find.
  struct CachedReal {
    std::uint64_t bits = 0;
    std::uint8_t size = 0;  // 0: empty
    char text[kMaxRealChars];
  };
  static constexpr std::size_t kCachedReals = 256;
  static std::size_t CacheSlot(std::uint64_t bits) {
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >> 56);
  }

  int fd_;
  std::vector<DeferredHandle> deferred_;
  std::size_t deferredWidth_ = 0;
  std::vector<CachedReal> cache_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t flushed_ = 0;
  bool crlf_;
  const CodeText* codes_;  // the texts of the codes, with this writer's line end
  char lineEnd_[2];
  std::uint8_t lineEndSize_;
};

// Text of a real as the writer writes it: the shortest text of its double,
// with -0 written as 0; out has kShortestRoom bytes. False for a value with
// no finite double.
bool FormatReal(long double value, char* out, std::size_t& size);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_PAIR_WRITER_H_
