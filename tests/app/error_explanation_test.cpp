/*
 * Failure records are turned into the Italian sentences shown to the user, and the sentences are
 * compared word for word. A record holds a code, the action that failed, a file name, the
 * offending text and a line number; the action decides how the code is read, so one number can
 * have two causes. ExplainFailure builds the core sentence, and two wrappers add the program name
 * or the error number for the command line and for the dialogue. The quoting and hint helpers it
 * shares wording with are also tested alone.
 */
#include "app/error_explanation.h"

#include <gtest/gtest.h>

#include <string>

namespace sarvin {
namespace {

using A = FailedAction;

// An empty file name changes the subject of the sentence: a failed write then speaks of the
// standard output, and an unreadable number of the typed answer.
TEST(ErrorExplanationTest, EachFailureIsToldWithItsFileAndCause) {
  struct Case {
    FailureFacts facts;
    std::string line;
  };
  const Case cases[] = {
      {{2, A::kOpenForReading, "modello.dxf", "", 0},
       "impossibile aprire \"modello.dxf\" per leggerlo: il file non esiste"},
      {{3, A::kOpenForReading, "manca/modello.dxf", "", 0},
       "impossibile aprire \"manca/modello.dxf\" per leggerlo: la cartella non esiste"},
      {{3, A::kCreateForWriting, "manca/sarvin.txt", "", 0},
       "impossibile creare \"manca/sarvin.txt\": la cartella non esiste"},
      {{5, A::kCreateForWriting, "sola-lettura.dxf", "", 0},
       "impossibile creare \"sola-lettura.dxf\": accesso negato (permessi, o il nome e' quello "
       "di una cartella)"},
      {{32, A::kCreateForWriting, "modello.dxf", "", 0},
       "impossibile creare \"modello.dxf\": e' un file che il programma sta leggendo (lo stesso "
       "file, anche attraverso un collegamento), e non viene toccato"},
      {{28, A::kWrite, "pieno.dxf", "", 0}, "errore scrivendo \"pieno.dxf\": il disco e' pieno"},
      {{28, A::kClose, "pieno.dxf", "", 0}, "errore chiudendo \"pieno.dxf\": il disco e' pieno"},
      {{28, A::kWrite, "", "", 0}, "errore scrivendo lo standard output: il disco e' pieno"},
      {{36, A::kOpenForReading, "n.dxf", "", 0},
       "impossibile aprire \"n.dxf\" per leggerlo: il nome e' troppo lungo (al massimo 259 "
       "caratteri)"},
      {{22, A::kCreateForWriting, std::string("a\0b", 3), "", 0},
       "impossibile creare \"a?b\": il nome contiene un byte NUL"},
      // The same numbers from a read or a write mean the system's causes.
      {{32, A::kWrite, "", "", 0},
       "errore scrivendo lo standard output: chi leggeva l'uscita l'ha chiusa"},
      {{5, A::kRead, "disco.dxf", "", 0},
       "errore leggendo \"disco.dxf\": errore di ingresso/uscita del dispositivo"},
      {{22, A::kWrite, "x", "", 0}, "errore scrivendo \"x\": argomento non valido"},
      {{30, A::kCreateForWriting, "/ro/x", "", 0},
       "impossibile creare \"/ro/x\": file system in sola lettura"},
      {{122, A::kWrite, "x", "", 0}, "errore scrivendo \"x\": quota del disco superata"},
      {{250, A::kWrite, "x", "", 0}, "errore scrivendo \"x\": errore di sistema 250"},
      // Numbers: the text, where it stands, and the fix where there is one.
      {{106, A::kReadNumber, "", "30,5", 0},
       "la risposta \"30,5\" non e' un numero; usare il punto come separatore decimale"},
      {{106, A::kReadNumber, "", "trenta", 0}, "la risposta \"trenta\" non e' un numero"},
      {{106, A::kReadNumber, "modello.dxf", "1,25", 42},
       "\"modello.dxf\", riga 42: \"1,25\" non e' un numero; usare il punto come separatore "
       "decimale"},
      {{106, A::kReadNumber, "modello.dxf", "x", 0}, "\"modello.dxf\": \"x\" non e' un numero"},
      {{106, A::kReadNumber, "modello.dxf", "", 0},
       "errore leggendo \"modello.dxf\": un numero non si puo' leggere"},
  };
  for (const Case& c : cases) {
    // The label is just the code, which several rows share; the two compared sentences show which
    // row failed.
    EXPECT_EQ(ExplainFailure(c.facts), c.line) << c.facts.code;
  }
}

// The command line puts the number last, "(errore 2)", and the dialogue puts it first, "Errore
// 2:". A mistake in the arguments has no code, so its message gets the program name alone.
TEST(ErrorExplanationTest, TheTwoMessagesAroundTheExplanation) {
  const FailureFacts facts{2, A::kOpenForReading, "modello.dxf", "", 0};
  EXPECT_EQ(
      CommandLineFailureMessage(facts),
      "sarvin: impossibile aprire \"modello.dxf\" per leggerlo: il file non esiste (errore 2)");
  EXPECT_EQ(DialogueFailureLine(facts),
            "Errore 2: impossibile aprire \"modello.dxf\" per leggerlo: il file non esiste");
  EXPECT_EQ(CommandLineErrorMessage("manca l'angolo ZX"), "sarvin: manca l'angolo ZX");
}

TEST(ErrorExplanationTest, QuotedTextStaysOnOneLine) {
  // Each control byte, 0x7f included, becomes one question mark, so the text keeps its length and
  // cannot break the line. Bytes from 0x80 up are not replaced, or accented letters would be lost.
  EXPECT_EQ(QuotedForMessage("a\nb\rc\x7f"), "\"a?b?c?\"");
  EXPECT_EQ(QuotedForMessage("abcdef", 3), "\"abc...\"");
  EXPECT_EQ(QuotedForMessage("citt\xc3\xa0"), "\"citt\xc3\xa0\"") << "UTF-8 is kept";
  // 501 characters of bad input, with no limit passed by the test: ExplainFailure has to shorten
  // it by itself. The checks ask for a short line with the dots just before the closing quote and
  // do not fix the exact length of the cut.
  const FailureFacts longNumber{106, A::kReadNumber, "", std::string(500, '7') + ",", 0};
  const std::string line = ExplainFailure(longNumber);
  EXPECT_LT(line.size(), 200u);
  EXPECT_NE(line.find("...\" non e' un numero"), std::string::npos) << line;
}

// The hint carries its own leading semicolon, so a caller can append it as it is; without a comma
// in the text it is empty and the sentence stays unchanged.
TEST(ErrorExplanationTest, TheHintIsForTheDecimalComma) {
  EXPECT_EQ(NumberHint("30,5"), "; usare il punto come separatore decimale");
  EXPECT_EQ(NumberHint("30.5x"), "");
}

}  // namespace
}  // namespace sarvin
