// The entity-aware transformer on any bytes as its input file.
//
// Each input is written to "in.dxf" and transformed into "out.dxf" under an
// oblique map, in this process; an input of odd length goes the way of a
// picture: the flat map, ellipses in every version, and the picture read
// off the flat drawing into "out.svg".
//
// Properties:
// - the run returns: done, or refused with an error number and an Italian
//   message, never anything else (a crash, a hang, a sanitizer report);
// - the input file is unchanged;
// - a refusal names a line within the input, or none;
// - the picture of a flat drawing is written whole, without a failure;
// - on three threads with chunks of 64 bytes (a chunk for nearly every
//   record) the outcome and the output are the same byte for byte.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/entities/entity_error.h"
#include "dxf/entities/entity_transformer.h"
#include "fuzz_support.h"
#include "geometry/affine_map.h"
#include "pictures/drawing_picture.h"

namespace sarvin::fuzz {
namespace {

AffineMap Oblique() {
  AffineMap map;
  const long double m[3][4] = {
      {0.70710678118654752L, -0.70710678118654752L, 0, 1.5L},
      {-0.40824829046386302L, -0.40824829046386302L, 0.81649658092772603L, -2},
      {0.6L, 0.55L, 0.58L, 0}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c)
      map.m[r][c] = m[r][c];
  }
  return map;
}

}  // namespace
}  // namespace sarvin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sarvin::fuzz;
  static const sarvin::AffineMap oblique = Oblique();
  static const sarvin::AffineMap flat = sarvin::FlatMap(oblique);
  const bool picture = size % 2 == 1;
  const sarvin::AffineMap& map = picture ? flat : oblique;
  sarvin::entities::EntityOptions options;
  options.ellipses = picture;
  const std::string& folder = WorkFolder();
  const std::string in = folder + "/in.dxf", out = folder + "/out.dxf";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteFile(in, bytes);
  const int inFd = open(in.c_str(), O_RDONLY);
  const int outFd = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (inFd < 0 || outFd < 0) Fail("cannot open the fuzzer's files");
  const sarvin::entities::EntityOutcome outcome =
      sarvin::entities::TransformEntities(inFd, outFd, map, options);
  {
    // The same on threads, from the same descriptor, read again.
    const std::string threaded = folder + "/threads.dxf";
    const int threadsFd = open(threaded.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (threadsFd < 0) Fail("cannot open the fuzzer's files");
    sarvin::entities::EntityOptions onThreads = options;
    onThreads.threads = 3;
    onThreads.chunkBytes = 64;
    const sarvin::entities::EntityOutcome again =
        sarvin::entities::TransformEntities(inFd, threadsFd, map, onThreads);
    close(threadsFd);
    if (again.ok != outcome.ok || again.errorNumber != outcome.errorNumber ||
        again.message != outcome.message || again.entitiesWritten != outcome.entitiesWritten ||
        again.leftOut != outcome.leftOut) {
      Fail("on threads: \"%s\" (%d), on one: \"%s\" (%d)", again.message.c_str(),
           again.errorNumber, outcome.message.c_str(), outcome.errorNumber);
    }
    if (outcome.ok && ReadFile(threaded) != ReadFile(out)) Fail("the output differs on threads");
  }
  close(inFd);
  if (picture && outcome.ok) {
    const std::string svg = folder + "/out.svg";
    const int svgFd = open(svg.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (svgFd < 0 || lseek(outFd, 0, SEEK_SET) != 0) Fail("cannot open the picture");
    try {
      sarvin::pictures::WriteDrawingPicture(outFd, svgFd);
    } catch (const sarvin::entities::EntityError& e) {
      Fail("the picture of a flat drawing failed: %s", e.message.c_str());
    }
    close(svgFd);
    const std::string text = ReadFile(svg);
    if (text.rfind("<?xml", 0) != 0 || text.find("</svg>\n") != text.size() - 7)
      Fail("the picture is not whole");
  }
  close(outFd);
  if (ReadFile(in) != bytes) Fail("the input file was changed");
  if (!outcome.ok) {
    if (outcome.errorNumber == 0 || outcome.message.empty())
      Fail("a refusal with no error number or message");
    std::uint64_t lines = 1;
    for (char c : bytes)
      lines += c == '\n' || c == '\r';
    if (outcome.line > lines + 1)
      Fail("a refusal at line %llu of %llu", static_cast<unsigned long long>(outcome.line),
           static_cast<unsigned long long>(lines));
  }
  return 0;
}
