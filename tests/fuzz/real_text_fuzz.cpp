// The transformer's text of reals against the standard library, on any bytes.
//
// Properties:
// - ParseDecimal takes a text exactly when it is a plain decimal that
//   std::from_chars reads whole to a finite double, and then to the same
//   bits; a text it refuses is left without a value written;
// - FormatShortest of the double the first eight bytes spell (when finite),
//   and of each double read from the input, reads back as the same double
//   in at most kMaxRealChars characters and with no more significant digits
//   than std::to_chars's text.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dxf/entities/real_text.h"
#include "fuzz_support.h"

namespace sarvin::fuzz {
namespace {

std::size_t SignificantDigits(std::string_view text) {
  text = text.substr(0, text.find_first_of("eE"));
  const std::size_t first = text.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  const std::size_t last = text.find_last_of("123456789");
  std::size_t n = last - first + 1;
  if (text.substr(first, n).find('.') != std::string_view::npos) --n;
  return n;
}

void ExpectShortest(double d) {
  if (!std::isfinite(d)) return;
  char ours[entities::kShortestRoom];
  char theirs[64];
  const std::size_t size = entities::FormatShortest(d, ours);
  const auto r = std::to_chars(theirs, theirs + sizeof theirs, d);
  const std::string_view a(ours, size), b(theirs, static_cast<std::size_t>(r.ptr - theirs));
  double back = 0;
  const auto read = std::from_chars(a.data(), a.data() + a.size(), back);
  if (size > entities::kMaxRealChars || read.ec != std::errc() || read.ptr != a.data() + a.size() ||
      std::memcmp(&back, &d, sizeof d) != 0) {
    Fail("FormatShortest(%a) = \"%.*s\" does not read back", d, int(a.size()), a.data());
  }
  if (SignificantDigits(a) > SignificantDigits(b)) {
    Fail("FormatShortest(%a) = \"%.*s\", longer than to_chars \"%.*s\"", d, int(a.size()),
         a.data(), int(b.size()), b.data());
  }
}

void ExpectRead(std::string_view text) {
  double ours = 12345;
  const bool taken = entities::ParseDecimal(text, ours);
  double library = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), library);
  const bool whole = r.ec == std::errc() && r.ptr == text.data() + text.size();
  const bool plain = !text.empty() && text[0] != '+' &&
                     text.find_first_not_of("-.0123456789eE+") == std::string_view::npos;
  if (taken != (whole && plain && std::isfinite(library))) {
    Fail("ParseDecimal(\"%.*s\") %s, from_chars reads %a", int(text.size()), text.data(),
         taken ? "took it" : "refused it", library);
  }
  if (!taken) {
    if (ours != 12345) Fail("ParseDecimal left a value for a text it did not take");
    return;
  }
  if (std::memcmp(&ours, &library, sizeof ours) != 0) {
    Fail("ParseDecimal(\"%.*s\") = %a, from_chars %a", int(text.size()), text.data(), ours, library);
  }
  ExpectShortest(ours);
}

}  // namespace
}  // namespace sarvin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sarvin::fuzz;
  if (size >= 8) {
    double d;
    std::memcpy(&d, data, sizeof d);
    ExpectShortest(d);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ExpectRead(text);
  // Each line on its own too, as a DXF file holds its values.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    ExpectRead(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return 0;
}
