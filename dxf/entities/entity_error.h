#ifndef SARVIN_DXF_ENTITIES_ENTITY_ERROR_H_
#define SARVIN_DXF_ENTITIES_ENTITY_ERROR_H_

#include <cstdint>
#include <string>

namespace sarvin::entities {

// Error numbers of the entity-aware transformer. A number that cannot be read
// keeps the program's run-time error; everything that makes the file not a
// DXF this transformer can rewrite (not DXF at all, binary, cut short, an
// entity type nobody defines) is one number, EBADMSG, so a caller can tell
// "bad file" from "bad number" and from the system's own errno values.
inline constexpr int kBadNumberError = 106;
inline constexpr int kBadFileError = 74;  // EBADMSG
// A drawing whose block references expand beyond the bounds (EFBIG), and one
// whose handles leave no room for the new entities' (EOVERFLOW).
inline constexpr int kTooBigError = 27;
inline constexpr int kNoHandlesError = 75;

// Thrown inside the transformer and turned into the outcome at its entry:
// nothing is written after one is thrown. line is 0 when no line is to blame
// (a failed read or write).
struct EntityError {
  int number = 0;
  std::uint64_t line = 0;
  std::string message;  // Italian, complete, without the line prefix
  // A failure of writing the output, not of the input: the caller names the
  // output in its message.
  bool writing = false;
};

[[noreturn]] void ThrowBadFile(std::uint64_t line, std::string message);
[[noreturn]] void ThrowBadNumber(std::uint64_t line, std::string_view text);
[[noreturn]] void ThrowSystem(int errorNumber, std::string message);
// The handles free from first on are fewer than the new entities need
// (kNoHandlesError): needed of them, when known (0 when not).
[[noreturn]] void ThrowNoHandles(std::uint64_t first, std::uint64_t needed);
[[noreturn]] void ThrowWriteFailure(int errorNumber);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_ENTITY_ERROR_H_
