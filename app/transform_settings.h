#ifndef SARVIN_APP_TRANSFORM_SETTINGS_H_
#define SARVIN_APP_TRANSFORM_SETTINGS_H_

#include "dxf/entities/entity_transformer.h"
#include "dxf/parallel_transform.h"

namespace sarvin {

// The transformer's threads as the environment sets them, for measurements
// and tests: SARVIN_THREADS (a number of workers; 1 keeps to one thread) and
// SARVIN_CHUNK (bytes of input per chunk). A value that is not a number is
// ignored. Read once, at the start of the run.
ParallelOptions TransformSettingsFromEnvironment();

// The entity-aware transformer's share of the settings: its threads, and its
// chunks where they are asked for.
entities::EntityOptions EntityOptionsFor(const ParallelOptions& parallel);

}  // namespace sarvin

#endif  // SARVIN_APP_TRANSFORM_SETTINGS_H_
