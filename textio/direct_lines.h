#ifndef SARVIN_TEXTIO_DIRECT_LINES_H_
#define SARVIN_TEXTIO_DIRECT_LINES_H_

#include <emmintrin.h>

#include <cstddef>
#include <string_view>

#include "textio/short_decimal.h"
#include "textio/text_file.h"

// Reads of whole lines straight from the read-ahead (ReadAhead of
// direct_buffer.h), for the lines where the text operations come down to
// plain steps: a line wholly there, ending in LF or CR LF, with no other CR
// and no byte 26. For such a line AtEndOfFile is false (a byte is there and it
// is not 26), ReadRestOfLine gives the bytes before the line end (no CR to
// leave out, no 26 to stop at), and SkipLine passes the line end and counts
// one line. Each function declines every other line, consuming nothing, and
// the caller then uses the text operations.
namespace sarvin {

// ReadReal takes the bytes above 32 as its token.
inline bool IsTokenByte(char c) {
  return static_cast<unsigned char>(c) > ' ';
}

// The line at the start of bytes, without its line end; length counts the
// line end too. False when the line is not wholly there or holds a byte 26 or
// a CR elsewhere than just before its LF.
inline bool TakeLine(std::string_view bytes, std::string_view& line, std::size_t& length) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  // The lines of drawings are short: one load of sixteen bytes finds the
  // first LF, CR or byte 26, which decides; the loop below takes the rest.
  if (size >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))),
                     _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(kEndOfInput))));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask == 0) {
      i = 16;
    } else {
      i = static_cast<std::size_t>(__builtin_ctz(mask));
      if (bytes[i] == '\n') {
        line = bytes.substr(0, i);
        length = i + 1;
        return true;
      }
    }
  }
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c > kEndOfInput) continue;
    if (c == '\n') {
      line = bytes.substr(0, i);
      length = i + 1;
      return true;
    }
    if (c == '\r') {
      if (i + 1 == size || bytes[i + 1] != '\n') return false;
      line = bytes.substr(0, i);
      length = i + 2;
      return true;
    }
    if (c == kEndOfInput) return false;
  }
  return false;
}

// ReadReal and then SkipLine over the value line at the start of bytes. False
// unless the line is wholly there, the token stands on it (no LF and no byte
// 26 among the bytes <= 32 before it), is a short decimal (ParseShortDecimal
// gives ReadReal's value), and the rest of the line holds no byte 26, before
// which SkipLine would stop. bytes must be the read-ahead, whose room after
// it the word reader may load.
inline bool TakeValueLine(std::string_view bytes, ShortDecimal& value, std::size_t& length) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  for (; i < size && static_cast<unsigned char>(bytes[i]) <= ' '; ++i) {
    if (bytes[i] == '\n' || bytes[i] == kEndOfInput) return false;
  }
  if (i == size) return false;
  // The room after the read-ahead covers the loads of the word reader.
  static_assert(kReadAheadRoom >= kShortDecimalWordRoom);
  const std::size_t word = ParseShortDecimalWord(bytes.data() + i, bytes.data() + size, value);
  if (word != 0) {
    i += word;
  } else {
    const std::size_t start = i;
    while (i < size && IsTokenByte(bytes[i]))
      ++i;
    if (i == size || !ParseShortDecimal(bytes.substr(start, i - start), value)) return false;
  }
  for (; i < size; ++i) {
    if (bytes[i] == '\n') break;
    if (bytes[i] == kEndOfInput) return false;
  }
  if (i == size) return false;
  length = i + 1;
  return true;
}

// The general reader, kept out of the kernels that take the fast part inline.
[[gnu::noinline]] inline bool TakeValueLineOfBytes(const char* p, const char* end,
                                                   ShortDecimal& value, std::size_t& length) {
  return TakeValueLine(std::string_view(p, static_cast<std::size_t>(end - p)), value, length);
}

// TakeValueLine over the bytes [p, end), for a kernel that keeps a pointer.
// The line of a drawing's value holds the token alone, right at its start,
// ended by LF or CR LF: there the word reader's token end is the line's, with
// nothing between that SkipLine could stop at, and the result is the general
// reader's. Any other line goes to it.
[[gnu::always_inline]] inline bool TakeValueLine(const char* p, const char* end,
                                                 ShortDecimal& value, std::size_t& length) {
  // The word reader may load its room from any p up to end, and takes no
  // line that starts with a blank (its token would be empty) or whose token
  // does not end before end.
  static_assert(kReadAheadRoom >= kShortDecimalWordRoom);
  const std::size_t word = ParseShortDecimalWord(p, end, value);
  if (word != 0) {
    const char* const after = p + word;
    if (*after == '\n') {
      length = word + 1;
      return true;
    }
    if (*after == '\r' && after + 1 < end && after[1] == '\n') {
      length = word + 2;
      return true;
    }
  }
  return TakeValueLineOfBytes(p, end, value, length);
}

// TakeLine over the bytes [p, end). The code lines of drawings are three
// bytes and an LF: where the fourth byte is an LF and the three before it are
// above 26 (none an LF, a CR or a 26), that is TakeLine's line; any other line
// goes to it.
inline bool TakeLine(const char* p, const char* end, std::string_view& line, std::size_t& length) {
  const auto above = [](char c) { return static_cast<unsigned char>(c) > kEndOfInput; };
  if (end - p >= 4 && p[3] == '\n' && above(p[0]) && above(p[1]) && above(p[2])) {
    line = std::string_view(p, 3);
    length = 4;
    return true;
  }
  return TakeLine(std::string_view(p, static_cast<std::size_t>(end - p)), line, length);
}

inline bool TakeValueLine(std::string_view bytes, long double& value, std::size_t& length) {
  ShortDecimal decimal;
  if (!TakeValueLine(bytes, decimal, length)) return false;
  value = ValueOf(decimal);
  return true;
}

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_DIRECT_LINES_H_
