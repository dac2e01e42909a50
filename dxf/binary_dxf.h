#ifndef SARVIN_DXF_BINARY_DXF_H_
#define SARVIN_DXF_BINARY_DXF_H_

#include <string_view>

namespace sarvin {

// The text before the first line end of a binary DXF file; a byte 26 and a
// NUL follow it, then the binary groups.
inline constexpr std::string_view kBinaryDxfSentinel = "AutoCAD Binary DXF";

}  // namespace sarvin

#endif  // SARVIN_DXF_BINARY_DXF_H_
