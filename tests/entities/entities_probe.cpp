// Runs the entity-aware transformer on one file with the map given on the
// command line, for the Python tests and the benchmark:
//   entities_probe [--ellipses] m00 m01 m02 m03 m10 ... m23 IN OUT [MAX_ENTITIES]
// The outcome's lines go to the standard error; the exit code is its error
// number. OUT is written directly (the tests judge what a failed run leaves).
// SARVIN_THREADS and SARVIN_CHUNK set its threads and their chunks, as they
// set the program's (one thread without them).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dxf/entities/entity_transformer.h"

int main(int argc, char** argv) {
  // --ellipses first: curves as ELLIPSE in every version, as the pictures
  // have them.
  sarvin::entities::EntityOptions options;
  if (argc > 1 && std::string(argv[1]) == "--ellipses") {
    options.ellipses = true;
    --argc;
    ++argv;
  }
  if (argc != 15 && argc != 16) {
    std::fprintf(stderr,
                 "uso: entities_probe [--ellipses] m00 m01 m02 m03 m10 ... m23 IN OUT [MAX_ENTITIES]\n");
    return 2;
  }
  if (argc == 16) options.maxEntities = std::strtoull(argv[15], nullptr, 10);
  if (const char* threads = std::getenv("SARVIN_THREADS"))
    options.threads = static_cast<unsigned>(std::strtoul(threads, nullptr, 10));
  if (const char* chunk = std::getenv("SARVIN_CHUNK")) options.chunkBytes = std::strtoull(chunk, nullptr, 10);
  sarvin::AffineMap map;
  for (int k = 0; k < 12; ++k) map.m[k / 4][k % 4] = std::strtold(argv[1 + k], nullptr);
  const int in = open(argv[13], O_RDONLY);
  if (in < 0) {
    std::perror(argv[13]);
    return 2;
  }
  const std::string outName = argv[14];
  const int out = outName == "-" ? 1 : open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    std::perror(argv[14]);
    return 2;
  }
  const sarvin::entities::EntityOutcome outcome = sarvin::entities::TransformEntities(in, out, map, options);
  if (!outcome.ok) std::fprintf(stderr, "%s\n", outcome.message.c_str());
  const std::string leftOut = sarvin::entities::LeftOutLine(outcome);
  if (!leftOut.empty()) std::fprintf(stderr, "%s\n", leftOut.c_str());
  if (outcome.ok)
    std::fprintf(stderr, "entita' scritte: %llu\n",
                 static_cast<unsigned long long>(outcome.entitiesWritten));
  close(in);
  if (out != 1 && close(out) != 0) return 5;
  return outcome.ok ? 0 : outcome.errorNumber;
}
