#ifndef SARVIN_TEXTIO_TEXT_FILE_ACCESS_H_
#define SARVIN_TEXTIO_TEXT_FILE_ACCESS_H_

#include "textio/text_file.h"

// The fields of a text file, for the text layer's own units alone: the text
// operations (text_file.cpp) and the direct buffers (direct_buffer.h), which
// are the one privileged interface to them for everything else.
namespace sarvin {

struct TextFileAccess {
  using State = TextFile::State;
  static State& Of(TextFile& file) { return file.state_; }
  static const State& Of(const TextFile& file) { return file.state_; }
};

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_TEXT_FILE_ACCESS_H_
