#include "dxf/diagnosis.h"

#include "textio/platform.h"

namespace sarvin {

namespace {

constexpr std::size_t kTextShown = 80;
constexpr int kStandardError = 2;

// The line rule reads groups by position; the entity-aware transformer, the
// command line's own unless --line-rule is given, reads codes and values
// whatever their layout, which is what these files need.
constexpr std::string_view kEntitiesHint =
    "Per file di questo tipo usare la trasformazione entita' per entita' "
    "(sarvin -t IN OUT ZY ZX, senza --line-rule), che legge codici e valori "
    "in qualunque forma.";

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
  // A message that cannot be shown changes nothing else.
  platform::Write(kStandardError, line.data(), line.size());
}

}  // namespace

void NoteOtherCodeLine(DxfDiagnosis& diagnosis, std::uint64_t lineNumber) {
  if (diagnosis.otherCodeLines == 0) diagnosis.firstOtherCodeLine = lineNumber;
  ++diagnosis.otherCodeLines;
}

void NoteMismatchedGroup(DxfDiagnosis& diagnosis, std::uint64_t lineNumber, std::string_view code,
                         std::string_view second, std::string_view third) {
  ++diagnosis.mismatchedGroups;
  if (diagnosis.mismatchedGroups > kMismatchedGroupsTold) return;
  const char n = code.back();
  Tell("Attenzione: riga " + std::to_string(lineNumber) + ": il gruppo di coordinate con codice 1" +
       n + " non prosegue con i codici 2" + n + " e 3" + n + " (trovati \"" + Printable(second) +
       "\" e \"" + Printable(third) +
       "\"); i valori sono stati presi dalle righe alle posizioni fisse. " +
       std::string(kEntitiesHint));
}

namespace {

void TellMismatchesNotTold(const DxfDiagnosis& diagnosis) {
  if (diagnosis.mismatchedGroups <= kMismatchedGroupsTold) return;
  Tell("Attenzione: altri " + std::to_string(diagnosis.mismatchedGroups - kMismatchedGroupsTold) +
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
         "Il file e' stato copiato senza modifiche. " +
         std::string(kEntitiesHint));
  }
}

void ReportNotANumber(const DxfDiagnosis& diagnosis, std::uint64_t lineNumber,
                      std::string_view text) {
  TellMismatchesNotTold(diagnosis);
  Tell("Errore: riga " + std::to_string(lineNumber) + " del file DXF: \"" + Printable(text) +
       "\" non e' un numero.");
}

}  // namespace sarvin
