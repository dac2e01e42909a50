// The reading operations of the text layer on the console, against the model
// of reference_reader.h, with the input arriving in pieces.
//
// The input is the text, then two bytes: the last one chooses the operations
// (two bits each, cycled: number read, rest of line, answer character, number
// read), the one before it the sizes of the pieces in which the text reaches
// standard input. The pieces travel as the messages of a sequenced-packet
// socket, which a read never merges or splits, so where a piece ends does not
// depend on timing: a token or a line end falls across any boundary the input
// asks for.
//
// Properties: before every operation the end-of-input test agrees with the
// model; every operation, followed by the skip to the next line, gives what
// the model gives (for a number read: the same bits as ParseReal of the
// model's token, and error 106 exactly when that token is not a number; 0
// without error at the end); the run ends within one operation per byte.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "reference_reader.h"
#include "textio/number_reader.h"
#include "textio/text_file.h"

namespace sarvin::fuzz {
namespace {

constexpr std::size_t kMaxPiece = 64;

std::vector<std::size_t> Pieces(std::size_t total, unsigned char pattern) {
  std::vector<std::size_t> sizes;
  const std::size_t big = 1 + pattern % kMaxPiece;
  const bool alternate = pattern >= 128;
  for (std::size_t done = 0, i = 0; done < total; ++i) {
    std::size_t size = pattern == 0 ? total : (alternate && i % 2 == 1 ? 1 : big);
    if (size > total - done) size = total - done;
    sizes.push_back(size);
    done += size;
  }
  return sizes;
}

bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

void SendPieces(int fd, std::string text, std::vector<std::size_t> sizes) {
  std::size_t at = 0;
  for (const std::size_t size : sizes) {
    // A closed reader (the run stopped at a byte 26) ends the sending.
    if (send(fd, text.data() + at, size, MSG_NOSIGNAL) < 0) break;
    at += size;
  }
  close(fd);
}

void CheckNumber(ReferenceReader& model, std::size_t step) {
  const std::string token = model.NumberToken();
  long double expected = 0;
  const bool readable = token.empty() || ParseReal(token, expected);
  const long double value = ReadReal(ConsoleIn());
  const int error = PendingError();
  if (error != (readable ? 0 : kErrorInvalidNumber)) {
    Fail("step %zu: number read of \"%s\" sets error %d", step, Shown(token).c_str(), error);
  }
  if (readable && !SameBits(value, expected)) {
    Fail("step %zu: number read of \"%s\" differs from ParseReal", step, Shown(token).c_str());
  }
}

void CheckRestOfLine(ReferenceReader& model, std::size_t step) {
  const std::string expected = model.RestOfLine();
  std::string line;
  ReadRestOfLine(ConsoleIn(), line);
  if (line != expected) {
    Fail("step %zu: rest of line \"%s\", expected \"%s\"", step, Shown(line).c_str(),
         Shown(expected).c_str());
  }
}

void CheckAnswerChar(ReferenceReader& model, std::size_t step) {
  const char expected = model.AnswerChar();
  const char answer = ReadAnswerChar(ConsoleIn());
  if (answer != expected) {
    Fail("step %zu: answer character %d, expected %d", step, answer, expected);
  }
}

}  // namespace
}  // namespace sarvin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sarvin;
  using namespace sarvin::fuzz;
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size - 2);
  const unsigned char piecePattern = data[size - 2];
  const unsigned char operations = data[size - 1];
  const std::string& folder = WorkFolder();

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    Fail("socketpair: %s", std::strerror(errno));
  }
  std::thread sender(SendPieces, ends[1], text, Pieces(text.size(), piecePattern));
  {
    ConsoleRedirect console(ends[0], folder + "/out.txt", folder + "/err.txt");
    ReferenceReader model(text);
    TextFile& in = ConsoleIn();
    for (std::size_t step = 0;; ++step) {
      const bool end = AtEndOfFile(in);
      if (end != model.AtEnd()) Fail("step %zu: end of input %d, model %d", step, end, !end);
      if (end) break;
      if (step > text.size()) Fail("no progress after %zu operations", step);
      switch ((operations >> (2 * (step % 4))) & 3) {
        case 1:
          CheckRestOfLine(model, step);
          break;
        case 2:
          CheckAnswerChar(model, step);
          break;
        default:
          CheckNumber(model, step);
          break;
      }
      ClearPendingError();
      SkipLine(in);
      model.SkipLine();
      if (PendingError() != 0) Fail("step %zu: skipping the line sets %d", step, PendingError());
    }
  }
  sender.join();
  return 0;
}
