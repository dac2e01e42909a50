#ifndef SARVIN_DXF_PARALLEL_TRANSFORM_H_
#define SARVIN_DXF_PARALLEL_TRANSFORM_H_

#include <cstddef>
#include <optional>

#include "dxf/diagnosis.h"
#include "projection/point_map.h"
#include "textio/text_file.h"

namespace sarvin {

class FoldedChoice;

struct ParallelOptions {
  // Below 2 the transformer keeps to one thread.
  unsigned workers = 1;
  // The input each worker takes at a time.
  std::size_t chunkBytes = 128 * 1024;
  // The chunks asked for, for the entity-aware transformer too (its work per
  // chunk); 0 leaves it its own.
  std::size_t askedChunkBytes = 0;
};

// The settings of a run: as many workers as asked for (at most 16; 1 keeps to
// one thread), or without a request one for each processor the program may
// use, but one from four on; chunks of the bytes asked for, brought into
// [64, 1 MiB], or the default.
ParallelOptions ParallelOptionsFor(std::optional<std::size_t> workers,
                                   std::optional<std::size_t> chunkBytes);

// Transforms the entity section of in into out from the current line, which
// must stand outside any coordinate group, with the work shared among
// threads: the input is cut into chunks, each chunk transformed on its own
// from the first line that no coordinate group of the chunk before can cover,
// and the results handed over in order, as the transformer on one thread
// would give them, diagnosis included. Returns false, having done nothing,
// where threads do not pay (too little input left, fewer than 2 workers, but
// for the choice on the way, which takes the chunks on the calling thread
// then) or the input is not a regular file. Otherwise in is left at the first line not
// transformed, and out holds everything before it: that line is the end of
// the input or one that the direct path leaves to the text operations.
// With fold, each chunk's lines are checked for the choice on the way
// (dxf/transformer.h) and settled before they are handed over.
bool TransformInParallel(TextFile& in, TextFile& out, const PointMap& projection,
                         DxfDiagnosis& diagnosis, const ParallelOptions& options,
                         FoldedChoice* fold = nullptr);

}  // namespace sarvin

#endif  // SARVIN_DXF_PARALLEL_TRANSFORM_H_
