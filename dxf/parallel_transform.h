#ifndef SARVIN_DXF_PARALLEL_TRANSFORM_H_
#define SARVIN_DXF_PARALLEL_TRANSFORM_H_

#include <cstddef>

#include "dxf/diagnosis.h"
#include "dxf/direct_groups.h"
#include "textio/text_file.h"

namespace sarvin {

struct ParallelOptions {
  // Below 2 the transformer keeps to one thread.
  unsigned workers = 1;
  // The input each worker takes at a time.
  std::size_t chunkBytes = 64 * 1024;
};

// A worker for each processor the program may use (but one, from four on) and
// the default chunk, unless SARVIN_THREADS (a number of workers; 1 keeps to
// one thread) or SARVIN_CHUNK (bytes) say otherwise. Values that are not
// numbers are ignored.
ParallelOptions ParallelOptionsFromEnvironment();

// Transforms the entity section of in into out from the current line, which
// must stand outside any coordinate group, with the work shared among
// threads: the input is cut into chunks, each chunk transformed on its own
// from the first line that no coordinate group of the chunk before can cover,
// and the results handed over in order, as the transformer on one thread
// would give them, diagnosis included. Returns false, having done nothing,
// where threads do not pay (too little input left, fewer than 2 workers) or
// the input is not a regular file. Otherwise in is left at the first line not
// transformed, and out holds everything before it: that line is the end of
// the input or one that the direct path leaves to the text operations.
bool TransformInParallel(TextFile& in, TextFile& out, const dxf_direct::Projection& projection,
                         DxfDiagnosis& diagnosis, const ParallelOptions& options);

}  // namespace sarvin

#endif  // SARVIN_DXF_PARALLEL_TRANSFORM_H_
