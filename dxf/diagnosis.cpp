#include "dxf/diagnosis.h"

#include <unistd.h>

#include <cerrno>

namespace sarvin {

namespace {

// Mismatched groups told one by one; the rest are counted.
constexpr std::uint64_t kGroupsTold = 5;
constexpr std::size_t kTextShown = 80;

std::string_view Trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!line.empty() && blank(line.front()))
    line.remove_prefix(1);
  while (!line.empty() && blank(line.back()))
    line.remove_suffix(1);
  return line;
}

// Input text shown in a message: control bytes would garble the terminal.
std::string Printable(std::string_view text) {
  std::string shown;
  for (char c : text.substr(0, kTextShown)) {
    const auto byte = static_cast<unsigned char>(c);
    shown += (byte < 32 || byte == 127) ? '?' : c;
  }
  if (text.size() > kTextShown) shown += "...";
  return shown;
}

void Tell(const std::string& message) {
  const std::string line = message + "\r\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a message that cannot be shown changes nothing else
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

bool IsOtherFormOfCoordinateCode(std::string_view line) {
  const std::string_view code = Trimmed(line);
  if (code.size() != 2 || code[0] != '1' || code[1] < '0' || code[1] > '7') return false;
  return line.size() != 3 || line[0] != ' ';
}

bool InnerCodesMatch(std::string_view code, std::string_view second, std::string_view third) {
  const char n = code.back();
  const std::string_view y = Trimmed(second);
  const std::string_view z = Trimmed(third);
  return y.size() == 2 && y[0] == '2' && y[1] == n && z.size() == 2 && z[0] == '3' && z[1] == n;
}

void NoteOtherCodeLine(DxfDiagnosis& diagnosis, std::uint64_t lineNumber) {
  if (diagnosis.otherCodeLines == 0) diagnosis.firstOtherCodeLine = lineNumber;
  ++diagnosis.otherCodeLines;
}

void NoteMismatchedGroup(DxfDiagnosis& diagnosis, std::uint64_t lineNumber, std::string_view code,
                         std::string_view second, std::string_view third) {
  ++diagnosis.mismatchedGroups;
  if (diagnosis.mismatchedGroups > kGroupsTold) return;
  const char n = code.back();
  Tell("Attenzione: riga " + std::to_string(lineNumber) + ": il gruppo di coordinate con codice 1" +
       n + " non prosegue con i codici 2" + n + " e 3" + n + " (trovati \"" + Printable(second) +
       "\" e \"" + Printable(third) +
       "\"); i valori sono stati presi dalle righe alle posizioni fisse.");
}

namespace {

void TellMismatchesNotTold(const DxfDiagnosis& diagnosis) {
  if (diagnosis.mismatchedGroups <= kGroupsTold) return;
  Tell("Attenzione: altri " + std::to_string(diagnosis.mismatchedGroups - kGroupsTold) +
       " gruppi di coordinate senza i codici 2n e 3n attesi (" +
       std::to_string(diagnosis.mismatchedGroups) + " in tutto).");
}

}  // namespace

void ReportAtEnd(const DxfDiagnosis& diagnosis) {
  TellMismatchesNotTold(diagnosis);
  if (diagnosis.groupsRewritten == 0 && diagnosis.otherCodeLines > 0) {
    Tell("Attenzione: nessuna coordinata riscritta. Il file ha " +
         std::to_string(diagnosis.otherCodeLines) +
         " righe che valgono come codici da 10 a 17 scritti in altra forma (la prima alla riga " +
         std::to_string(diagnosis.firstOtherCodeLine) +
         "); sono riconosciuti solo se allineati a destra in tre caratteri, come \" 10\". "
         "Il file e' stato copiato senza modifiche.");
  }
}

void ReportNotANumber(const DxfDiagnosis& diagnosis, std::uint64_t lineNumber,
                      std::string_view text) {
  TellMismatchesNotTold(diagnosis);
  Tell("Errore: riga " + std::to_string(lineNumber) + " del file DXF: \"" + Printable(text) +
       "\" non e' un numero.");
}

}  // namespace sarvin
