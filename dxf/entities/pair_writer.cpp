#include "dxf/entities/pair_writer.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "dxf/entities/entity_error.h"

namespace sarvin::entities {

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

}  // namespace

bool FormatReal(long double value, char* out, std::size_t& size) {
  double d = static_cast<double>(value);
  if (!std::isfinite(d)) return false;
  if (d == 0) d = 0;  // -0 as 0
  const auto result = std::to_chars(out, out + kMaxRealChars, d);
  size = static_cast<std::size_t>(result.ptr - out);
  return true;
}

PairWriter::PairWriter(int fd, LineEnd ending)
    : fd_(fd), cache_(kCachedReals), buffer_(kBufferBytes), crlf_(ending != LineEnd::kLf) {}

void PairWriter::Drain(std::size_t need) {
  Flush();
  if (buffer_.size() < need) buffer_.resize(need);
}

void PairWriter::Flush() {
  std::size_t done = 0;
  while (fd_ >= 0 && done < used_) {
    const ssize_t wrote = write(fd_, buffer_.data() + done, used_ - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      ThrowSystem(errno, "errore di scrittura del file DXF");
    }
    done += static_cast<std::size_t>(wrote);
  }
  flushed_ += used_;
  used_ = 0;
}

void PairWriter::Patch(std::uint64_t offset, std::string_view text) {
  if (fd_ < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = pwrite(fd_, text.data() + done, text.size() - done,
                                 static_cast<off_t>(offset + done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      ThrowSystem(errno, "errore di scrittura del file DXF");
    }
    done += static_cast<std::size_t>(wrote);
  }
}

inline void PairWriter::Bytes(const char* data, std::size_t size) {
  Reserve(size + 2);
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
}

inline void PairWriter::EndLine() {
  if (crlf_) buffer_[used_++] = '\r';
  buffer_[used_++] = '\n';
}

inline void PairWriter::Code(int code) {
  Reserve(16);
  char* out = buffer_.data() + used_;
  if (code >= 0 && code < 10) {
    out[0] = ' ';
    out[1] = ' ';
    out[2] = static_cast<char>('0' + code);
    used_ += 3;
  } else if (code >= 10 && code < 100) {
    out[0] = ' ';
    out[1] = static_cast<char>('0' + code / 10);
    out[2] = static_cast<char>('0' + code % 10);
    used_ += 3;
  } else {
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, code);
    std::size_t n = static_cast<std::size_t>(r.ptr - digits);
    std::size_t pad = n < 3 ? 3 - n : 0;
    for (std::size_t i = 0; i < pad; ++i) out[i] = ' ';
    std::memcpy(out + pad, digits, n);
    used_ += pad + n;
  }
  EndLine();
}

void PairWriter::Text(int code, std::string_view value) {
  Code(code);
  Bytes(value.data(), value.size());
  EndLine();
}

void PairWriter::Real(int code, long double value) {
  Code(code);
  // Straight into the buffer: most of what is written is reals.
  Reserve(kMaxRealChars + 2);
  char* out = buffer_.data() + used_;
  const double d = static_cast<double>(value);
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  CachedReal& cached = cache_[(bits * 0x9E3779B97F4A7C15u) >> 56];
  if (cached.size != 0 && cached.bits == bits) {
    std::memcpy(out, cached.text, kMaxRealChars);
    used_ += cached.size;
    EndLine();
    return;
  }
  std::size_t size = 0;
  if (!FormatReal(value, out, size)) {
    ThrowSystem(ERANGE, "un valore trasformato esce dall'intervallo dei numeri del DXF");
  }
  cached.bits = bits;
  cached.size = static_cast<std::uint8_t>(size);
  std::memcpy(cached.text, out, kMaxRealChars);
  used_ += size;
  EndLine();
}

void PairWriter::Int(int code, long long value) {
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, value);
  Code(code);
  Bytes(text, static_cast<std::size_t>(r.ptr - text));
  EndLine();
}

void PairWriter::Point(int code, Vec3 p) {
  Real(code, p.x);
  Real(code + 10, p.y);
  Real(code + 20, p.z);
}

void PairWriter::Handle(int code, std::uint64_t handle) {
  char text[24];
  auto r = std::to_chars(text, text + sizeof text, handle, 16);
  for (char* c = text; c < r.ptr; ++c) {
    if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  }
  Code(code);
  Bytes(text, static_cast<std::size_t>(r.ptr - text));
  EndLine();
}

}  // namespace sarvin::entities
