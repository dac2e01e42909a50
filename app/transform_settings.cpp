/*
 * Reads the transformer's thread and chunk settings from the environment and passes them on to the
 * entity-aware transformer.
 */
#include "app/transform_settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

namespace sarvin {

namespace {

// The whole value must be digits that fit: "8" gives 8, while "", " 8", "-1", "8k" or an overflow
// counts as unset.
std::optional<std::size_t> CountIn(const char* variable) {
  const char* text = std::getenv(variable);
  if (text == nullptr) return std::nullopt;
  const char* end = text + std::strlen(text);
  std::size_t parsed = 0;
  const auto [stop, error] = std::from_chars(text, end, parsed);
  if (error != std::errc() || stop != end || stop == text) return std::nullopt;
  return parsed;
}

}  // namespace

ParallelOptions TransformSettingsFromEnvironment() {
  return ParallelOptionsFor(CountIn("SARVIN_THREADS"), CountIn("SARVIN_CHUNK"));
}

entities::EntityOptions EntityOptionsFor(const ParallelOptions& parallel) {
  entities::EntityOptions options;
  options.threads = parallel.workers;
  // Zero means no size was asked for, so the default of EntityOptions stays.
  if (parallel.askedChunkBytes != 0) options.chunkBytes = parallel.askedChunkBytes;
  return options;
}

}  // namespace sarvin
