/*
 * Gathers what a line-by-line transformation finds odd in a DXF input and words it as warnings in
 * Italian on the standard error. While lines are processed, the Note functions add counts and
 * first line numbers to a DxfDiagnosis owned by the caller; a mismatched group is also told at
 * once, up to a limit. The Report functions then turn the totals into closing lines. Messages all
 * leave through Tell, which puts one process-wide prefix before them, so the prefix has to be set
 * before the first message that needs it.
 */
#include "dxf/diagnosis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "dxf/binary_dxf.h"
#include "dxf/direct_groups.h"
#include "textio/fixed_format.h"
#include "textio/platform.h"

namespace sarvin {

namespace {

// Counted in bytes of the input, before any "..." is added.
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
    // Where char is signed, bytes from 128 up are negative and would pass the test below 32; the
    // cast keeps accented letters from turning into "?".
    const auto byte = static_cast<unsigned char>(c);
    shown += (byte < 32 || byte == 127) ? '?' : c;
  }
  // A text of exactly 80 bytes is shown whole; one of 81 shows its first 80 and the dots.
  if (text.size() > kTextShown) shown += "...";
  return shown;
}

// The string is made at the first call and never deleted, so a message told while static objects
// are being destroyed still finds it. It is empty until PrefixDiagnosisLines assigns through the
// reference.
std::string& Prefix() {
  static auto* prefix = new std::string;
  return *prefix;
}

// Prefix, message and line end are joined first and handed over in a single write, not piece by
// piece.
void Tell(const std::string& message) {
  const std::string line = Prefix() + message + "\r\n";
  // A message that cannot be shown changes nothing else.
  platform::Write(kStandardError, line.data(), line.size());
}

}  // namespace

// Replaces the earlier prefix instead of adding to it; an empty string takes it away.
void PrefixDiagnosisLines(std::string prefix) {
  Prefix() = std::move(prefix);
}

void NoteOtherCodeLine(DxfDiagnosis& diagnosis, std::uint64_t lineNumber) {
  if (diagnosis.otherCodeLines == 0) diagnosis.firstOtherCodeLine = lineNumber;
  ++diagnosis.otherCodeLines;
}

void NoteValueWritten(DxfDiagnosis& diagnosis, std::uint64_t lineNumber, long double value) {
  // A DXF real is a double.
  if (std::isfinite(value) && fabsl(value) <= DBL_MAX) return;
  // Each bad value is counted, but only the first is formatted and kept. An 80-bit 1e400 is finite
  // and still gets here, being above DBL_MAX.
  if (diagnosis.valuesOutOfRange++ > 0) return;
  diagnosis.firstValueOutOfRangeLine = lineNumber;
  diagnosis.firstValueOutOfRange.clear();
  std::string text;
  AppendFixed(text, value, dxf_direct::kValueWidth, dxf_direct::kValueDecimals);
  // Drops the blanks that pad the text to its width. If no other character were found, the
  // position would be npos and substr would throw; the minimum makes it an empty text instead.
  diagnosis.firstValueOutOfRange = text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// The group is counted before the limit is tested, so the first five are told and the sixth is
// only counted. The code must not be empty, as its last character gives n: for " 13" the message
// names the codes 13, 23 and 33.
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

// With 8 mismatched groups, 5 were told as they came, and this line speaks of 3 others and 8 in
// all. The early return also keeps the unsigned subtraction from wrapping.
void TellMismatchesNotTold(const DxfDiagnosis& diagnosis) {
  if (diagnosis.mismatchedGroups <= kMismatchedGroupsTold) return;
  Tell("Attenzione: altri " + std::to_string(diagnosis.mismatchedGroups - kMismatchedGroupsTold) +
       " gruppi di coordinate senza i codici 2n e 3n attesi (" +
       std::to_string(diagnosis.mismatchedGroups) + " in tutto).");
}

// How many, and where the first is: "un ...", "N ..., il primo".
std::string CountAndFirst(std::uint64_t count, const std::string& one, const std::string& many,
                          std::uint64_t firstLine) {
  if (count == 1) return one + " alla riga " + std::to_string(firstLine);
  return std::to_string(count) + " " + many + ", il primo alla riga " + std::to_string(firstLine);
}

// The cases after the binary one are independent, and one file may bring several of these lines.
// In the fields that hold a line number, zero means that the thing was not met.
void TellHowTheInputWasRead(const DxfDiagnosis& diagnosis) {
  if (diagnosis.binary) {
    // Its bytes are no lines: nothing else said of them would help.
    Tell("Attenzione: il file e' un DXF binario (comincia con \"" +
         std::string(kBinaryDxfSentinel) +
         "\"), che la regola delle righe non sa leggere: e' stato copiato come testo, "
         "nessuna coordinata e' stata riscritta e il risultato non e' un disegno. "
         "Salvare il disegno come DXF di testo (ASCII).");
    return;
  }
  if (diagnosis.loneCarriageReturns > 0) {
    Tell("Attenzione: il file ha " +
         CountAndFirst(diagnosis.loneCarriageReturns, "un ritorno a capo (CR) senza LF",
                       "ritorni a capo (CR) senza LF", diagnosis.firstLoneCarriageReturnLine) +
         "; la regola delle righe termina una riga solo con LF o CR LF, e le righe separate "
         "dal solo CR sono state copiate come una riga sola, senza il CR, senza riscriverne "
         "le coordinate. Convertire le fine riga in CR LF o LF.");
  }
  if (diagnosis.firstCutLine > 0) {
    Tell("Attenzione: riga " + std::to_string(diagnosis.firstCutLine) +
         ": un byte 26 (Ctrl-Z) a meta' riga, che la regola delle righe legge come la fine "
         "del testo: il resto della riga non e' stato copiato.");
  }
  if (diagnosis.endedBeforeLastByteLine > 0) {
    Tell("Attenzione: riga " + std::to_string(diagnosis.endedBeforeLastByteLine) +
         ": un byte 26 (Ctrl-Z) prima della fine del file, che la regola delle righe legge "
         "come la fine del testo: la copia si e' fermata li' e il resto del file non e' "
         "stato letto.");
  }
}

void TellValuesOutOfRange(const DxfDiagnosis& diagnosis) {
  if (diagnosis.valuesOutOfRange == 0) return;
  // Chooses singular or plural wording in three places of the same sentence, which have to agree
  // with each other.
  const bool one = diagnosis.valuesOutOfRange == 1;
  Tell("Attenzione: " +
       (one ? std::string("una coordinata trasformata non e' un numero finito o esce")
            : std::to_string(diagnosis.valuesOutOfRange) +
                  " coordinate trasformate non sono numeri finiti o escono") +
       " dall'intervallo dei numeri di un DXF (" + (one ? "alla" : "la prima alla") + " riga " +
       std::to_string(diagnosis.firstValueOutOfRangeLine) + ": \"" +
       Printable(diagnosis.firstValueOutOfRange) +
       "\"); i programmi CAD non " + (one ? "la" : "le") +
       " leggono. Le coordinate del modello sono troppo grandi per la proiezione.");
}

}  // namespace

void ReportAtEnd(const DxfDiagnosis& diagnosis) {
  TellHowTheInputWasRead(diagnosis);
  TellValuesOutOfRange(diagnosis);
  TellMismatchesNotTold(diagnosis);
  // A single rewritten group silences this warning. TransformChunk tests every line outside a
  // group, values as well as codes, so such lines mean little in a file whose coordinates were
  // recognised.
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

// Shares the tally of mismatches with ReportAtEnd, so calling both for one input would tell it
// twice. Values out of range and misread line ends are not told here.
void ReportNotANumber(const DxfDiagnosis& diagnosis, std::uint64_t lineNumber,
                      std::string_view text) {
  TellMismatchesNotTold(diagnosis);
  Tell("Errore: riga " + std::to_string(lineNumber) + " del file DXF: \"" + Printable(text) +
       "\" non e' un numero.");
}

}  // namespace sarvin
