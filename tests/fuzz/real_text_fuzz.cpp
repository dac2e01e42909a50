// The transformer's text of reals against the standard library, on any bytes.
//
// Properties:
// - whatever ParseQuick takes, std::from_chars reads whole and to the same
//   bits, and a text it leaves is left without a value written;
// - FormatShortest of the double the first eight bytes spell (when finite)
//   is std::to_chars's text byte for byte, and so is that of each double
//   read from the input.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dxf/entities/real_text.h"
#include "fuzz_support.h"

namespace sarvin::fuzz {
namespace {

void ExpectShortest(double d) {
  if (!std::isfinite(d)) return;
  char ours[entities::kShortestRoom];
  char theirs[64];
  const std::size_t size = entities::FormatShortest(d, ours);
  const auto r = std::to_chars(theirs, theirs + sizeof theirs, d);
  const std::string_view a(ours, size), b(theirs, static_cast<std::size_t>(r.ptr - theirs));
  if (a != b)
    Fail("FormatShortest(%a) = \"%.*s\", to_chars \"%.*s\"", d, int(a.size()), a.data(),
         int(b.size()), b.data());
}

void ExpectRead(std::string_view text) {
  double quick = 12345;
  if (!entities::ParseQuick(text, quick)) {
    if (quick != 12345) Fail("ParseQuick left a value for a text it did not take");
    return;
  }
  double library = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), library);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    Fail("ParseQuick took \"%.*s\", which from_chars does not read whole", int(text.size()),
         text.data());
  }
  if (std::memcmp(&quick, &library, sizeof quick) != 0) {
    Fail("ParseQuick(\"%.*s\") = %a, from_chars %a", int(text.size()), text.data(), quick, library);
  }
  ExpectShortest(quick);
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
