/*
 * Turns the facts of a failure into one-line Italian messages. A RunTimeError first becomes a
 * FailureFacts through FactsOf; ExplainFailure then words an unreadable number, or joins what was
 * being done (WhatFailed) to why it failed (ErrorCause), and the line builders add a prefix and
 * the error number. ErrorCause looks at the program's own numbers first, using the action to
 * settle double meanings, and falls back to SystemCause. Nothing here prints or keeps state
 * between calls.
 */
#include "app/error_explanation.h"

#include <cerrno>

namespace sarvin {

namespace {

// The length at which a file name is refused (textio/platform.cpp).
constexpr int kLongestName = 259;
// A number's text comes from a file line of any length.
constexpr std::size_t kNumberTextShown = 80;

// The system's own causes, in Italian, for the numbers a file operation on
// Linux can end with; the program's own numbers are told before these.
std::string SystemCause(int code) {
  switch (code) {
    case EPERM:
      return "operazione non permessa";
    case EINTR:
      return "operazione interrotta";
    case EIO:
      return "errore di ingresso/uscita del dispositivo";
    case ENXIO:
      return "dispositivo inesistente o non pronto";
    case EBADF:
      return "descrittore di file non valido";
    case EAGAIN:
      return "risorsa temporaneamente non disponibile";
    case ENOMEM:
      return "memoria esaurita";
    case EBUSY:
      return "dispositivo o risorsa occupati";
    case EEXIST:
      return "il file esiste gia'";
    case EXDEV:
      return "collegamento tra file system diversi";
    case ENODEV:
      return "dispositivo inesistente";
    case ENOTDIR:
      return "un elemento del percorso non e' una cartella";
    case EISDIR:
      return "e' una cartella";
    case EINVAL:
      return "argomento non valido";
    case ENFILE:
      return "troppi file aperti nel sistema";
    case EMFILE:
      return "troppi file aperti";
    case ETXTBSY:
      return "file eseguibile in uso";
    case EFBIG:
      return "file troppo grande";
    case ENOSPC:
      return "il disco e' pieno";
    case ESPIPE:
      return "posizionamento non consentito";
    case EROFS:
      return "file system in sola lettura";
    case EMLINK:
      return "troppi collegamenti";
    case EPIPE:
      return "chi leggeva l'uscita l'ha chiusa";
    case ENAMETOOLONG:
      return "nome troppo lungo";
    case ELOOP:
      return "troppi collegamenti simbolici";
    case EOVERFLOW:
      return "valore troppo grande per il tipo di dato";
    case EOPNOTSUPP:
      return "operazione non supportata";
    case ECONNRESET:
      return "connessione chiusa dall'altro capo";
    case ENOTCONN:
      return "non connesso";
    case ESTALE:
      return "riferimento al file non piu' valido";
    case EDQUOT:
      return "quota del disco superata";
    default:
      // A number without words of its own still gives a text, so a cause is never empty: code 200
      // reads "errore di sistema 200".
      return "errore di sistema " + std::to_string(code);
  }
}

bool IsOpening(FailedAction action) {
  return action == FailedAction::kOpenForReading || action == FailedAction::kCreateForWriting;
}

// The flag matters only for an empty name, where it picks which console stream to mention; a file
// name is quoted and cut at the default limit.
std::string FileOrConsole(const FailureFacts& facts, bool output) {
  if (!facts.file.empty()) return QuotedForMessage(facts.file);
  return output ? "lo standard output" : "lo standard input";
}

std::string WhatFailed(const FailureFacts& facts) {
  switch (facts.action) {
    case FailedAction::kOpenForReading:
      return "impossibile aprire " + FileOrConsole(facts, false) + " per leggerlo";
    case FailedAction::kCreateForWriting:
      return "impossibile creare " + FileOrConsole(facts, true);
    case FailedAction::kRead:
    case FailedAction::kReadNumber:
      return "errore leggendo " + FileOrConsole(facts, false);
    case FailedAction::kWrite:
      return "errore scrivendo " + FileOrConsole(facts, true);
    case FailedAction::kClose:
      return "errore chiudendo " + FileOrConsole(facts, true);
    case FailedAction::kOther:
      break;
  }
  // Reached by kOther alone, since the other actions return above: the operation is unknown, so
  // only the file is named, if there is one.
  if (!facts.file.empty()) return "errore con " + QuotedForMessage(facts.file);
  return "errore";
}

std::string NumberFailure(const FailureFacts& facts) {
  // The hint looks at the whole text, so a comma beyond the 80 bytes shown still brings it.
  const std::string number = QuotedForMessage(facts.numberText, kNumberTextShown) +
                             " non e' un numero" + NumberHint(facts.numberText);
  if (facts.file.empty()) return "la risposta " + number;
  std::string where = QuotedForMessage(facts.file);
  if (facts.line != 0) where += ", riga " + std::to_string(facts.line);
  return where + ": " + number;
}

}  // namespace

std::string QuotedForMessage(std::string_view text, std::size_t limit) {
  std::string shown = "\"";
  for (char c : text.substr(0, limit)) {
    // Where char is signed, bytes from 128 up are negative and would pass the test below 32;
    // without this conversion accented letters would turn into '?'.
    const auto byte = static_cast<unsigned char>(c);
    shown += (byte < 32 || byte == 127) ? '?' : c;
  }
  // A text of exactly limit bytes is shown whole, without dots; with the default limit, 301 bytes
  // show 300 and the dots.
  if (text.size() > limit) shown += "...";
  shown += '"';
  return shown;
}

std::string NumberHint(std::string_view text) {
  if (text.find(',') == std::string_view::npos) return "";
  return "; usare il punto come separatore decimale";
}

// Changes where in place and returns a copy of the message, so the caller can join the two
// afterwards.
std::string EntityMessageAfterPlace(std::string& where, std::string_view message,
                                    std::uint64_t line) {
  // An unknown line leaves where as it was and the message uncut.
  if (line == 0) return std::string(message);
  where += ", riga " + std::to_string(line);
  const std::string lineAlready = "Errore nel file DXF alla riga " + std::to_string(line) + ": ";
  if (message.substr(0, lineAlready.size()) == lineAlready) message.remove_prefix(lineAlready.size());
  return std::string(message);
}

// A case that returns settles the cause; one that breaks hands the same number to SystemCause. So
// 5 while opening is a refused access, but while writing it is the device error EIO.
std::string ErrorCause(int code, FailedAction action) {
  switch (code) {
    case kErrorFileNotFound:
      if (IsOpening(action) || action == FailedAction::kOther) return "il file non esiste";
      break;
    case kErrorPathNotFound:
      if (IsOpening(action) || action == FailedAction::kOther) return "la cartella non esiste";
      break;
    case kErrorAccessDenied:
      // The same number as the device error of a read or a write.
      if (IsOpening(action) || action == FailedAction::kOther) {
        return "accesso negato (permessi, o il nome e' quello di una cartella)";
      }
      break;
    case kErrorSharingViolation:
      // The same number as a pipe closed by its reader.
      if (action == FailedAction::kCreateForWriting) {
        return "e' un file che il programma sta leggendo (lo stesso file, anche attraverso un "
               "collegamento), e non viene toccato";
      }
      break;
    // Taken before SystemCause for every action, so that the message can give the limit.
    case ENAMETOOLONG:
      return "il nome e' troppo lungo (al massimo " + std::to_string(kLongestName) + " caratteri)";
    // Only an opening blames the name; during any other action the number keeps the system's
    // general wording.
    case EINVAL:
      if (IsOpening(action)) return "il nome contiene un byte NUL";
      break;
    case kErrorInvalidNumber:
      return "un numero non si puo' leggere";
    case kErrorFileNotOpen:
      return "file non aperto";
    case kErrorNotOpenForInput:
      return "file non aperto in lettura";
    case kErrorNotOpenForOutput:
      return "file non aperto in scrittura";
    default:
      break;
  }
  return SystemCause(code);
}

// An unreadable number whose text is empty has nothing to quote, so it takes the general form,
// with the cause "un numero non si puo' leggere".
std::string ExplainFailure(const FailureFacts& facts) {
  if (facts.code == kErrorInvalidNumber && !facts.numberText.empty()) return NumberFailure(facts);
  return WhatFailed(facts) + ": " + ErrorCause(facts.code, facts.action);
}

std::string CommandLineFailureMessage(const FailureFacts& facts) {
  return "sarvin: " + ExplainFailure(facts) + " (errore " + std::to_string(facts.code) + ")";
}

std::string DialogueFailureLine(const FailureFacts& facts) {
  return "Errore " + std::to_string(facts.code) + ": " + ExplainFailure(facts);
}

// The action stays kOther unless the switch sets it. A closing is told as kWrite, so kClose comes
// only from callers that fill in the facts themselves.
FailureFacts FactsOf(const RunTimeError& error) {
  FailureFacts facts;
  facts.code = error.code;
  // Only what a message shows, and one byte more for its "...": a name may
  // be as long as a line of the input.
  facts.file = error.fileName.substr(0, kTextShown + 1);
  // Kept whole, unlike the name: NumberFailure cuts it for display but needs all of it for the
  // hint.
  facts.numberText = error.unreadText;
  facts.line = error.lineNumber;
  switch (error.operation) {
    case IoOperation::kOpenForReading:
      facts.action = FailedAction::kOpenForReading;
      break;
    case IoOperation::kCreateForWriting:
      facts.action = FailedAction::kCreateForWriting;
      break;
    case IoOperation::kRead:
      facts.action = FailedAction::kRead;
      break;
    case IoOperation::kReadNumber:
      facts.action = FailedAction::kReadNumber;
      break;
    // Closing an output writes out its last part: to the user that is
    // writing it, and so is a failure of it.
    case IoOperation::kWrite:
    case IoOperation::kFlush:
    case IoOperation::kClose:
      facts.action = FailedAction::kWrite;
      break;
    // No operation is known, so kOther stands and ErrorCause reads the ambiguous file, folder and
    // access numbers as those of an opening.
    case IoOperation::kNone:
      break;
  }
  return facts;
}

// A mistake in the arguments carries no error number here, so none is added, unlike in
// CommandLineFailureMessage.
std::string CommandLineErrorMessage(std::string_view problem) {
  return "sarvin: " + std::string(problem);
}

}  // namespace sarvin
