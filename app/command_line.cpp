#include "app/command_line.h"

#include <cstddef>

#include "app/error_explanation.h"
#include "textio/number_reader.h"

namespace sarvin {

namespace {

constexpr std::size_t kGuessCount = 4;

// Reads the options and the two angles in one pass, in order: the first
// problem found is the one told, and --help or --version ends the reading
// where it stands, as it would in any other command of the system.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : args_(arguments) {}

  ParsedCommandLine Run() {
    ParsedCommandLine result;
    result.line.mode = CommandMode::kRun;
    line_ = &result.line;
    std::vector<std::string> angles;
    bool optionsEnded = false;
    for (next_ = 0; next_ < args_.size() && error_.empty();) {
      const std::string& arg = args_[next_++];
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (!optionsEnded && LooksLikeOption(arg)) {
        if (!Option(arg)) break;  // --help or --version
        continue;
      }
      angles.push_back(arg);
    }
    if (error_.empty() && line_->mode == CommandMode::kRun) Angles(angles);
    if (!error_.empty()) {
      result.line = CommandLine{};
      result.error = error_;
    }
    return result;
  }

 private:
  // A negative number is an angle, not an option: "-30" is read as -30.
  static bool LooksLikeOption(const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    long double value = 0;
    return !ParseReal(arg, value);
  }

  static bool Is(std::string_view arg, std::string_view shortName, std::string_view longName) {
    return arg == shortName || arg == longName;
  }

  // False when the reading ends here (help or version).
  bool Option(const std::string& arg) {
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      return OptionWithValue(arg.substr(0, equals), arg.substr(equals + 1), arg);
    }
    if (Is(arg, "-h", "--help")) {
      line_->mode = CommandMode::kHelp;
      return false;
    }
    if (Is(arg, "-V", "--version")) {
      line_->mode = CommandMode::kVersion;
      return false;
    }
    if (Is(arg, "-q", "--quiet")) {
      line_->quiet = true;
    } else if (Is(arg, "-e", "--entities")) {
      line_->entities = true;
    } else if (Is(arg, "-g", "--guess")) {
      Guesses(arg);
    } else if (Is(arg, "-t", "--transform")) {
      Transform(arg);
    } else if (Is(arg, "-d", "--dir")) {
      std::string folder;
      if (Values(arg, 1, "DIR", &folder)) Folder(arg, folder);
    } else {
      Fail("opzione sconosciuta " + QuotedForMessage(arg));
    }
    return true;
  }

  // "--name=value": only the option of one value takes it so.
  bool OptionWithValue(const std::string& name, const std::string& value, const std::string& arg) {
    if (name == "--dir") {
      Folder(name, value);
    } else if (name == "--guess" || name == "--transform") {
      Fail("l'opzione " + name + " vuole i suoi valori come argomenti separati, non " +
           QuotedForMessage(arg));
    } else if (name == "--help" || name == "--version" || name == "--quiet" ||
               name == "--entities") {
      Fail("l'opzione " + name + " non prende valori: " + QuotedForMessage(arg));
    } else {
      Fail("opzione sconosciuta " + QuotedForMessage(arg));
    }
    return true;
  }

  // Takes the count arguments after the option, whatever they look like, so
  // that "-g -10 50 45 45" and a file named "-x" both work.
  bool Values(const std::string& option, std::size_t count, std::string_view names,
              std::string* values) {
    const std::size_t left = args_.size() - next_;
    if (left < count) {
      Fail("l'opzione " + option + " vuole " +
           (count == 1 ? std::string("un valore") : std::to_string(count) + " valori") + " (" +
           std::string(names) + "), " +
           (left == 0 ? std::string("non ne ha nessuno") : "ne ha " + std::to_string(left)));
      return false;
    }
    for (std::size_t k = 0; k < count; ++k)
      values[k] = args_[next_++];
    return true;
  }

  void Guesses(const std::string& option) {
    if (line_->hasGuesses) {
      Fail("l'opzione " + option + " e' data piu' di una volta");
      return;
    }
    static constexpr std::string_view kNames[kGuessCount] = {"AZN", "ZEN", "AZD", "ZED"};
    std::string values[kGuessCount];
    if (!Values(option, kGuessCount, "AZN ZEN AZD ZED", values)) return;
    for (std::size_t k = 0; k < kGuessCount; ++k) {
      const std::string what = "il valore " + std::string(kNames[k]) + " di " + option;
      if (!Number(what, values[k], line_->guesses[k])) return;
    }
    line_->hasGuesses = true;
  }

  void Transform(const std::string& option) {
    std::string names[2];
    if (!Values(option, 2, "IN OUT", names)) return;
    const std::string& in = names[0];
    const std::string& out = names[1];
    if (in.empty() || out.empty()) {
      Fail("l'opzione " + option + " ha un nome di file vuoto");
      return;
    }
    if (in == kStandardOutputName) {
      Fail("l'opzione " + option + " vuole come IN il nome di un file, non \"-\"");
      return;
    }
    for (const Transformation& earlier : line_->transformations) {
      if (out != kStandardOutputName && earlier.output == out) {
        Fail("il file di uscita " + QuotedForMessage(out) +
             " e' dato a piu' di una trasformazione");
        return;
      }
    }
    line_->transformations.push_back({in, out});
  }

  void Folder(const std::string& option, const std::string& folder) {
    if (haveFolder_) {
      Fail("l'opzione " + option + " e' data piu' di una volta");
    } else if (folder.empty()) {
      Fail("l'opzione " + option + " ha un nome di cartella vuoto");
    } else {
      line_->folder = folder;
      haveFolder_ = true;
    }
  }

  void Angles(const std::vector<std::string>& angles) {
    if (angles.size() > 2) {
      Fail("argomento in piu' " + QuotedForMessage(angles[2]) + ": gli angoli sono due, ZY e ZX");
    } else if (angles.size() < 2) {
      Fail(angles.empty() ? "mancano gli angoli ZY e ZX" : "manca l'angolo ZX");
    } else if (Number("l'angolo ZY", angles[0], line_->angleZY)) {
      Number("l'angolo ZX", angles[1], line_->angleZX);
    }
  }

  // The whole argument must be one number of the program's grammar, the
  // same that the dialogue reads.
  bool Number(const std::string& what, const std::string& text, long double& value) {
    if (text.empty()) {
      Fail(what + " e' vuoto");
      return false;
    }
    if (!ParseReal(text, value)) {
      Fail(what + " non e' un numero: " + QuotedForMessage(text) + NumberHint(text));
      return false;
    }
    return true;
  }

  void Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
  }

  const std::vector<std::string>& args_;
  std::size_t next_ = 0;
  CommandLine* line_ = nullptr;
  bool haveFolder_ = false;
  std::string error_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return ParsedCommandLine{};
  return Parser(arguments).Run();
}

std::string UsageLine() {
  return "Uso: sarvin [opzioni] ZY ZX  (sarvin --help per l'aiuto)";
}

std::string VersionLine() {
  return std::string(kProgramName) + " " + std::string(kProgramVersion);
}

std::string UsageText() {
  static constexpr std::string_view kLines[] = {
      "Uso: sarvin [opzioni] ZY ZX",
      "     sarvin",
      "",
      "Senza argomenti il programma pone le sue domande sulla console.",
      "Con gli argomenti calcola la configurazione per gli angoli ZY e ZX, scrive",
      "sarvin.txt e sarvin.dxf come il dialogo e mostra le righe del resoconto.",
      "",
      "Argomenti:",
      "  ZY                  angolo in gradi tra gli assi Z e Y proiettati",
      "  ZX                  angolo in gradi tra gli assi Z e X proiettati",
      "",
      "Opzioni:",
      "  -g, --guess AZN ZEN AZD ZED",
      "                      angoli approssimati in gradi: azimut e zenit della",
      "                      direzione perpendicolare al piano di proiezione, azimut",
      "                      e zenit della direzione di proiezione (senza: 45 ciascuno)",
      "  -t, --transform IN OUT",
      "                      trasforma il file DXF IN nel file OUT (\"-\": lo standard",
      "                      output); si puo' ripetere",
      "  -e, --entities      trasforma entita' per entita' invece che per gruppi di",
      "                      coordinate",
      "  -d, --dir DIR       cartella di sarvin.txt e sarvin.dxf (predefinita: quella",
      "                      corrente); i nomi di --transform restano relativi alla",
      "                      cartella corrente",
      "  -q, --quiet         non mostra il resoconto ne' i riepiloghi",
      "  -h, --help          mostra questo aiuto",
      "  -V, --version       mostra il nome e la versione",
      "  --                  fine delle opzioni (per esempio prima di angoli negativi)",
      "",
      "I numeri usano il punto come separatore decimale (30.5, non 30,5).",
      "Esempio: sarvin -g 40 50 40 50 -t casa.dxf casa-asso.dxf 120 120",
  };
  std::string text;
  for (std::string_view line : kLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace sarvin
