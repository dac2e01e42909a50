// The choice of transformer on any bytes: the same verdict and reason on one
// thread and in stretches on several, whatever the stretch size.
//
// Properties:
// - no crash or sanitizer report on any input;
// - the first byte picks a stretch size (1 to 256 bytes) and the rest is the
//   file: three workers in stretches of that size choose as one pass does,
//   word for word;
// - a reason is given exactly when the line rule is not kept.
#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/line_rule_choice.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t stretch = std::size_t{data[0]} + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const sarvin::LineRuleChoice single = sarvin::ChooseTransformerForBytes(bytes, 1);
  const sarvin::LineRuleChoice threaded = sarvin::ChooseTransformerForBytes(bytes, 3, stretch);
  if (single.lineRule != threaded.lineRule || single.reason != threaded.reason) {
    sarvin::fuzz::Fail("stretches of %zu bytes: \"%s\" against one pass's \"%s\"", stretch,
                       threaded.reason.c_str(), single.reason.c_str());
  }
  if (single.lineRule != single.reason.empty()) {
    sarvin::fuzz::Fail("a verdict of %d with the reason \"%s\"", int(single.lineRule),
                       single.reason.c_str());
  }
  return 0;
}
