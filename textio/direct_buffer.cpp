#include "textio/direct_buffer.h"

#include <cstring>

#include "textio/platform.h"

namespace sarvin {

void WriteOutFullBuffer(TextFile& file) {
  const std::size_t count = file.outLimit;
  const int error = platform::Write(file.fd, file.outBuffer.data(), count);
  if (error != 0) SetPendingError(error, IoOperation::kWrite);
  // A failed block is lost like a written one: the error ends the run.
  file.outWritten += count;
  std::memmove(file.outBuffer.data(), file.outBuffer.data() + count, file.outFill - count);
  file.outFill -= count;
}

}  // namespace sarvin
