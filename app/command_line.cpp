/*
 * Turns the program's arguments into a CommandLine, or into an Italian message about the first
 * mistake, and builds the help, usage and version texts. A table of option rows drives both: the
 * parser matches arguments against its rows, gathers the values, makes the checks common to all
 * options and calls the row's action, which judges the values and sets fields of the shared
 * CommandLine. Actions that can clash look at what earlier ones stored, so a clash is found in
 * either order. Arguments that are not options are set aside and read as angles after the loop,
 * once it is known whether a preset supplied them. An error stops the reading and discards the
 * half-filled CommandLine.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "app/error_explanation.h"
#include "app/presets.h"
#include "textio/number_reader.h"

namespace sarvin {

namespace {

// Must match both the four value names in the row of "guess" and the size of CommandLine::guesses,
// because Guess indexes both up to this count. The ratio count is tied to its row and to
// AxisRatios in the same way.
constexpr std::size_t kGuessCount = 4;
constexpr std::size_t kRatioCount = 3;

// The whole text must be one number of the program's grammar.
bool ReadNumber(const std::string& what, const std::string& text, long double& value,
                std::string& error) {
  // An empty value can reach this point, as from --ratios= 1 1, and gets a message of its own
  // instead of an empty quotation with a hint.
  if (text.empty()) {
    error = what + " e' vuoto";
    return false;
  }
  if (!ParseReal(text, value)) {
    error = what + " non e' un numero: " + QuotedForMessage(text) + NumberHint(text);
    return false;
  }
  return true;
}

// ----- The actions of the options

void Guess(OptionUse& use) {
  CommandLine& line = *use.line;
  for (std::size_t k = 0; k < kGuessCount; ++k) {
    // A bad third guess leaves the first two already stored. That does no harm, since hasGuesses
    // stays false and the parser throws the whole line away on an error.
    if (!use.Number(k, line.guesses[k])) return;
  }
  line.hasGuesses = true;
}

// Shared by Transform and LineRule, so that "-l -t a.dxf b.svg" and "-t a.dxf b.svg -l" are
// refused in the same words.
std::string PictureByLineRule(const std::string& out) {
  return "l'uscita " + QuotedForMessage(out) +
         " e' un'immagine SVG, che si fa solo entita' per entita', non con -l";
}

void Ratios(OptionUse& use) {
  CommandLine& line = *use.line;
  // Filled apart and copied once all three values are good, so the line never holds a mixture of
  // typed ratios and defaults.
  AxisRatios ratios{};
  for (std::size_t k = 0; k < kRatioCount; ++k) {
    if (!use.Number(k, ratios[k])) return;
    // Written as a negated comparison so that a NaN would be refused along with 0 and negative
    // numbers.
    if (!(ratios[k] > 0)) {
      use.Fail("il valore " + std::string(use.row->ValueName(k)) + " di " + use.name +
               " deve essere maggiore di 0: " + QuotedForMessage(use.values[k]));
      return;
    }
  }
  line.ratios = ratios;
  // Tells a Preset that comes later to leave these ratios alone. A Preset that came earlier has
  // just been overwritten by the assignment above.
  line.hasRatios = true;
}

// The preset's angles, and its ratios unless typed, before or after it.
void Preset(OptionUse& use) {
  const AxonometryPreset* preset = FindAxonometryPreset(use.values[0]);
  if (preset == nullptr) {
    // The list of names is built from the presets themselves, so a preset added there appears in
    // this message without a change here.
    std::string names;
    for (const AxonometryPreset& known : AxonometryPresets())
      names += (names.empty() ? "" : ", ") + std::string(known.name);
    use.Fail("l'opzione " + use.name + " non conosce " + QuotedForMessage(use.values[0]) +
             ": i nomi sono " + names);
    return;
  }
  CommandLine& line = *use.line;
  // A preset name that is not empty is also the mark by which Angles knows that ZY and ZX are
  // already set and that no angle may be typed.
  line.preset = preset->name;
  line.angleZY = preset->angleZY;
  line.angleZX = preset->angleZX;
  if (!line.hasRatios) line.ratios = preset->ratios;
}

void Transform(OptionUse& use) {
  const std::string& in = use.values[0];
  const std::string& out = use.values[1];
  if (in.empty() || out.empty()) {
    use.Fail("l'opzione " + use.name + " ha un nome di file vuoto");
    return;
  }
  // "-" stands for the standard output in OUT alone; as IN it is refused here and never reaches
  // the run as a file name.
  if (in == kStandardOutputName) {
    use.Fail("l'opzione " + use.name + " vuole come IN il nome di un file, non \"-\"");
    return;
  }
  for (const Transformation& earlier : use.line->transformations) {
    // Names are compared as typed, so "a.dxf" and "./a.dxf" count as different here. Several
    // transformations may all go to "-".
    if (out != kStandardOutputName && earlier.output == out) {
      use.Fail("il file di uscita " + QuotedForMessage(out) +
               " e' dato a piu' di una trasformazione");
      return;
    }
  }
  // The picture name is empty until --svg is given, and OUT is known not to be empty by now, so
  // this cannot match without an --svg. Picture makes the opposite check for an --svg that comes
  // after.
  if (out == use.line->picture) {
    use.Fail("il file di uscita " + QuotedForMessage(out) +
             " e' gia' quello dell'immagine della configurazione (--svg)");
    return;
  }
  if (use.line->lineRule && IsPictureName(out)) {
    use.Fail(PictureByLineRule(out));
    return;
  }
  use.line->transformations.push_back({in, out});
}

void LineRule(OptionUse& use) {
  // Covers the transformations given before -l; those given after it are checked in Transform,
  // which sees lineRule set.
  for (const Transformation& asked : use.line->transformations) {
    if (IsPictureName(asked.output)) {
      use.Fail(PictureByLineRule(asked.output));
      return;
    }
  }
  use.line->lineRule = true;
}

void Picture(OptionUse& use) {
  const std::string& name = use.values[0];
  // Besides the empty name, "-" is refused: the picture of the configuration cannot go to the
  // standard output.
  if (name.empty() || name == kStandardOutputName) {
    use.Fail("l'opzione " + use.name + " vuole il nome di un file");
    return;
  }
  for (const Transformation& asked : use.line->transformations) {
    if (asked.output == name) {
      use.Fail("il file dell'immagine " + QuotedForMessage(name) +
               " e' gia' dato a una trasformazione");
      return;
    }
  }
  use.line->picture = name;
}

void Flat(OptionUse& use) { use.line->flat = true; }

void MaxEntities(OptionUse& use) {
  const std::string& text = use.values[0];
  std::uint64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  // Each part refuses something different: ec catches text without leading digits ("-5", "+5") and
  // numbers too large for 64 bits, ptr catches a tail as in "10k", and 0 is kept out because in
  // CommandLine it means that no limit was given.
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || n == 0) {
    use.Fail("il valore N di " + use.name + " deve essere un numero intero maggiore di 0: " +
             QuotedForMessage(text));
    return;
  }
  use.line->maxEntities = n;
}

// The default; kept so that the runs written for it keep working.
void Entities(OptionUse&) {}

void Dir(OptionUse& use) {
  // An empty folder in CommandLine means the current one, so accepting "--dir=" would silently act
  // as if the option were missing.
  if (use.values[0].empty()) {
    use.Fail("l'opzione " + use.name + " ha un nome di cartella vuoto");
    return;
  }
  use.line->folder = use.values[0];
}

void NoFiles(OptionUse& use) { use.line->noFiles = true; }

void Quiet(OptionUse& use) { use.line->quiet = true; }

// Leaving kRun is what stops the parser: the arguments after this one are not read, and the angles
// are not asked for.
void Help(OptionUse& use) { use.line->mode = CommandMode::kHelp; }

void Version(OptionUse& use) { use.line->mode = CommandMode::kVersion; }

// Every option, in the order --help shows them.
constexpr OptionRow kOptions[] = {
    {'g', "guess", "AZN ZEN AZD ZED", false, "", Guess,
     "angoli approssimati in gradi: azimut e zenit della\n"
     "direzione perpendicolare al piano di proiezione, azimut\n"
     "e zenit della direzione di proiezione (senza: 45 ciascuno)"},
    {'r', "ratios", "LX LY LZ", false, "", Ratios,
     "coefficienti di riduzione: la lunghezza disegnata di un\n"
     "segmento unitario degli assi X, Y e Z, numeri maggiori\n"
     "di 0 (senza: 1 1 1, gli assi ugualmente scorciati)"},
    {'\0', "preset", "NOME", false, "", Preset,
     "angoli e coefficienti di un'assonometria nota, al posto\n"
     "di ZY e ZX: cavaliera (90 135, 0.5 1 1), cavaliera-intera\n"
     "(90 135, 1 1 1), dimetrica (97 132, 0.5 1 1), militare\n"
     "(150 120, 1 1 1), isometrica (120 120, 1 1 1); con -r i\n"
     "coefficienti sono quelli dati"},
    {'t', "transform", "IN OUT", true, "", Transform,
     "trasforma il file DXF IN nel file OUT (\"-\": lo standard\n"
     "output, che allora non mostra il resoconto); si puo'\n"
     "ripetere"},
    {'l', "line-rule", "", true, "entities", LineRule,
     "trasforma per gruppi di coordinate, riga per riga, come\n"
     "il dialogo, invece che entita' per entita'"},
    {'e', "entities", "", true, "", Entities,
     "trasforma entita' per entita' (il modo predefinito)"},
    {'d', "dir", "DIR", false, "", Dir,
     "cartella di sarvin.txt e sarvin.dxf (predefinita: quella\n"
     "corrente); i nomi di --transform restano relativi alla\n"
     "cartella corrente"},
    {'\0', "flat", "", true, "line-rule", Flat,
     "trasforma ogni entita' nel piano del disegno (z = 0,\n"
     "estrusione 0 0 1), per i programmi che disegnano in 2-D"},
    {'\0', "max-entities", "N", false, "line-rule", MaxEntities,
     "il numero massimo di entita' in cui il disegno si puo'\n"
     "espandere con i suoi blocchi (predefinito: 100000000);\n"
     "un disegno che va oltre e' rifiutato prima di scrivere"},
    {'n', "no-files", "", true, "", NoFiles, "non scrive ne' sarvin.txt ne' sarvin.dxf"},
    {'\0', "svg", "FILE", false, "", Picture,
     "scrive in FILE l'immagine SVG della configurazione (anche\n"
     "con -n); un OUT di --transform che finisce in .svg e'\n"
     "il disegno trasformato come immagine SVG"},
    {'q', "quiet", "", true, "", Quiet, "non mostra il resoconto ne' i riepiloghi"},
    {'h', "help", "", true, "", Help, "mostra questo aiuto"},
    {'V', "version", "", true, "", Version, "mostra il nome e la versione"},
};

// Reads the options and the two angles in one pass, in order: the first
// problem found is the one told, and --help or --version ends the reading
// where it stands, as it would in any other command of the system.
class Parser {
 public:
  // Keeps a reference to the arguments and a view of the options, so both must outlive the parser.
  // The marks of used options are set up here and not cleared by Run, so one Parser serves for one
  // Run.
  Parser(const std::vector<std::string>& arguments, std::span<const OptionRow> options)
      : args_(arguments),
        options_(options),
        used_(options.size(), false),
        shown_(options.size()) {}

  // Each turn takes one argument, and an option may take more by moving next_ on. Since the loop
  // stops at the first error or change of mode, "--help --bad" shows the help while "--bad --help"
  // reports the unknown option.
  ParsedCommandLine Run() {
    ParsedCommandLine result;
    result.line.mode = CommandMode::kRun;
    line_ = &result.line;
    std::vector<std::string> angles;
    bool optionsEnded = false;
    for (next_ = 0; next_ < args_.size() && error_.empty() && line_->mode == CommandMode::kRun;) {
      // next_ moves past the argument before it is handled, because Use takes an option's further
      // values starting from next_.
      const std::string& arg = args_[next_++];
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && LooksLikeOption(arg)) {
        if (arg.rfind("--", 0) == 0) {
          LongOption(arg);
        } else {
          ShortOptions(arg);
        }
      } else {
        angles.push_back(arg);
      }
    }
    // The angles wait until all options are read, since --preset may come after them on the
    // command line.
    if (error_.empty() && line_->mode == CommandMode::kRun) Angles(angles);
    if (!error_.empty()) {
      // After an error the caller gets a default line, whose mode is kDialogue, so the error must
      // be tested before the mode.
      result.line = CommandLine{};
      result.error = error_;
    }
    return result;
  }

 private:
  // A negative number is an angle, not an option: "-30" is read as -30.
  static bool LooksLikeOption(const std::string& arg) {
    // A lone "-" is too short to be an option and falls among the angles, where it is refused
    // unless it was taken as an option's value.
    if (arg.size() < 2 || arg[0] != '-') return false;
    long double value = 0;
    return !ParseReal(arg, value);
  }

  // The position comes from the row's address, so the row must be an element of options_ itself
  // and not a copy. It indexes used_ and shown_, which run parallel to the table.
  std::size_t IndexOf(const OptionRow& row) const {
    return static_cast<std::size_t>(&row - options_.data());
  }

  const OptionRow* ByLongName(std::string_view name) const {
    for (const OptionRow& row : options_) {
      if (row.longName == name) return &row;
    }
    return nullptr;
  }

  const OptionRow* ByShortName(char name) const {
    for (const OptionRow& row : options_) {
      // Rows without a short letter hold '\0', which must not match a '\0' inside an argument.
      if (row.shortName != '\0' && row.shortName == name) return &row;
    }
    return nullptr;
  }

  // "--name", "--name=value", or an unambiguous beginning of the name.
  void LongOption(const std::string& arg) {
    const std::size_t equals = arg.find('=');
    // Without '=' the count is npos - 2, which substr cuts to the end of the text. In "--dir=DIR"
    // the '=' is at 5, so three characters are taken: "dir". The first '=' divides, so a value may
    // contain others.
    const std::string_view typed = std::string_view(arg).substr(2, equals - 2);
    // An exact name wins over the longer names it begins.
    const OptionRow* found = typed.empty() ? nullptr : ByLongName(typed);
    std::size_t matches = 0;
    std::string candidates;
    for (const OptionRow& row : options_) {
      // The search by prefix is skipped after an exact match, and also for nothing typed ("--=x"),
      // which would otherwise be a beginning of every name.
      if (found != nullptr || typed.empty()) break;
      if (row.longName.substr(0, typed.size()) != typed) continue;
      // Collects the matches for the message on ambiguity, as in "--first, --second". With a
      // single match the text is just "--" and the name, which is why cutting two characters below
      // gives back the long name.
      candidates += (matches++ == 0 ? "--" : ", --") + std::string(row.longName);
    }
    if (matches == 1) found = ByLongName(candidates.substr(2));
    if (matches > 1) {
      Fail("l'opzione " + QuotedForMessage(arg.substr(0, equals)) + " e' ambigua: " + candidates);
      return;
    }
    if (found == nullptr) {
      Fail("opzione sconosciuta " + QuotedForMessage(arg));
      return;
    }
    // Messages show the full name even when a beginning was typed: "--gu" is told as "--guess".
    const std::string name = "--" + std::string(found->longName);
    if (equals == std::string::npos) {
      Use(*found, name, nullptr);
      return;
    }
    // Must come before Use, which expects an attached value only for an option that takes at least
    // one and would hand a flag's action a value its row does not name.
    if (found->ValueCount() == 0) {
      Fail("l'opzione " + name + " non prende valori: " + QuotedForMessage(arg));
      return;
    }
    // May be empty, as for "--dir="; it still counts as a value given, and the option's action
    // decides whether to accept it.
    const std::string attached = arg.substr(equals + 1);
    Use(*found, name, &attached);
  }

  // "-q", "-qe", "-dDIR", "-qdDIR": flags, then at most one option with
  // values, the rest of the argument its first value.
  void ShortOptions(const std::string& arg) {
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const OptionRow* row = ByShortName(arg[at]);
      std::string name = "-";
      name += arg[at];
      if (row == nullptr) {
        // A byte of 128 or more may be one piece of a longer UTF-8 character, and quoting it alone
        // would break the text, so the whole argument is quoted instead.
        const bool plain = static_cast<unsigned char>(arg[at]) < 128;
        Fail("opzione sconosciuta " + QuotedForMessage(plain ? name : arg) +
             (plain && arg.size() > 2 ? " in " + QuotedForMessage(arg) : std::string()));
        return;
      }
      // The rest of the argument is the value even if it looks like more flags: "-dqn" names the
      // folder "qn". With "-qdDIR", q is used as a flag first, then d takes "DIR".
      if (row->ValueCount() > 0 && at + 1 < arg.size()) {
        const std::string attached = arg.substr(at + 1);
        Use(*row, name, &attached);
        return;
      }
      // Either a flag, or an option with values that ends the argument and so takes them all from
      // the following arguments, as d does in "-qd DIR".
      Use(*row, name, nullptr);
      // Without this test "-hz" would go on to complain of z after the help was already asked for.
      if (!error_.empty() || line_->mode != CommandMode::kRun) return;
    }
  }

  // The option's values (the first one attached, when given so), the checks
  // every option gets, then its own action.
  void Use(const OptionRow& row, const std::string& name, const std::string* attached) {
    const std::size_t index = IndexOf(row);
    if (used_[index] && !row.repeatable) {
      Fail("l'opzione " + name + " e' data piu' di una volta");
      return;
    }
    for (const OptionRow& other : options_) {
      // The exclusion is looked up both ways, so one row of the pair has to name the other:
      // line-rule names entities, yet "-l -e" and "-e -l" are both refused. An empty notWith
      // matches nothing, since no long name is empty.
      const bool excludes = other.longName == row.notWith || row.longName == other.notWith;
      if (excludes && used_[IndexOf(other)]) {
        Fail("l'opzione " + name + " non si puo' usare insieme a " + shown_[IndexOf(other)]);
        return;
      }
    }
    OptionUse use;
    use.row = &row;
    use.name = name;
    use.line = line_;
    const std::size_t count = row.ValueCount();
    if (attached != nullptr) use.values.push_back(*attached);
    const std::size_t left = args_.size() - next_;
    // Counted before anything is taken, so that the message can give the number: "-g 40 50" at the
    // end wants 4 values and has 2. An attached value counts as one of them.
    const std::size_t have = use.values.size() + left;
    if (have < count) {
      Fail("l'opzione " + name + " vuole " +
           (count == 1 ? std::string("un valore") : std::to_string(count) + " valori") + " (" +
           std::string(row.valueNames) + "), " +
           (have == 0 ? std::string("non ne ha nessuno") : "ne ha " + std::to_string(have)));
      return;
    }
    // The values are taken without looking at their form, so "--" or "-q" here is a value and not
    // an option. From here on use.values holds exactly as many values as the row names, which the
    // actions rely on when they index it.
    while (use.values.size() < count)
      use.values.push_back(args_[next_++]);
    row.apply(use);
    if (!use.error.empty()) {
      Fail(use.error);
      return;
    }
    // For a repeated option the name typed first is kept. Marking comes after the action has
    // succeeded.
    if (!used_[index]) shown_[index] = name;
    used_[index] = true;
  }

  // Sets the two angles from the arguments left over, or explains why their number is wrong.
  // Exactly two are needed without a preset and none with one.
  void Angles(const std::vector<std::string>& angles) {
    std::string error;
    if (!line_->preset.empty()) {
      if (!angles.empty()) {
        Fail("l'angolo " + QuotedForMessage(angles[0]) + " non si puo' dare insieme a --preset, " +
             "che da' gia' gli angoli ZY e ZX");
      }
    } else if (angles.size() > 2) {
      Fail("argomento in piu' " + QuotedForMessage(angles[2]) + ": gli angoli sono due, ZY e ZX");
    } else if (angles.size() < 2) {
      // The likelier mistake: ratios one short, which took an angle.
      const OptionRow* ratios = ByLongName("ratios");
      // With "-r 1 1 120 120" the option takes 1, 1 and 120 as ratios, leaving a single angle; the
      // hint then points to -r. The lookup may find nothing, because the parser also works on
      // tables without this option.
      const std::string hint = angles.size() == 1 && ratios != nullptr && used_[IndexOf(*ratios)]
                                   ? " (" + shown_[IndexOf(*ratios)] + " prende tre valori, " +
                                         std::string(ratios->valueNames) + ", prima degli angoli)"
                                   : std::string();
      Fail((angles.empty() ? "mancano gli angoli ZY e ZX" : "manca l'angolo ZX") + hint);
    } else if (!ReadNumber("l'angolo ZY", angles[0], line_->angleZY, error) ||
               !ReadNumber("l'angolo ZX", angles[1], line_->angleZX, error)) {
      Fail(error);
    }
  }

  void Fail(std::string message) {
    // Later failures are ignored, so a caller may go on after Fail without losing the message that
    // explains the cause.
    if (error_.empty()) error_ = std::move(message);
  }

  const std::vector<std::string>& args_;
  std::span<const OptionRow> options_;
  // Index of the first argument not yet taken. Run and Use both move it on, and it never passes
  // the end because Use counts what is left first.
  std::size_t next_ = 0;
  // Points into the result local to Run, so it is valid only while Run is working.
  CommandLine* line_ = nullptr;
  // For each row: whether it has been given, and its name as first typed.
  std::vector<bool> used_;
  std::vector<std::string> shown_;
  std::string error_;
};

// The left column of --help: "  -g, --guess AZN ZEN AZD ZED".
std::string HelpName(const OptionRow& row) {
  std::string name = "      --";
  // Replaces three blanks with three characters, so "      --" becomes "  -g, --" and the long
  // names line up whether or not there is a short letter.
  if (row.shortName != '\0') name.replace(2, 3, {'-', row.shortName, ','});
  name += row.longName;
  if (!row.valueNames.empty()) {
    name += ' ';
    name += row.valueNames;
  }
  return name;
}

}  // namespace

// Counts the runs of characters other than blanks, so "LX LY LZ" gives 3, extra blanks change
// nothing and "" gives 0, which marks a flag.
std::size_t OptionRow::ValueCount() const {
  std::size_t count = 0;
  bool inName = false;
  for (const char c : valueNames) {
    if (c != ' ' && !inName) ++count;
    inName = c != ' ';
  }
  return count;
}

// Skips k names and returns the next as a view into valueNames: for "IN OUT", k = 1 gives "OUT".
// Past the last name the rest is empty and so is the result.
std::string_view OptionRow::ValueName(std::size_t k) const {
  std::string_view rest = valueNames;
  for (;;) {
    while (!rest.empty() && rest.front() == ' ')
      rest.remove_prefix(1);
    // find gives npos for the last name, which is brought down to the length left so that
    // remove_prefix stays within bounds.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (k == 0) return rest.substr(0, end);
    --k;
    rest.remove_prefix(end);
  }
}

// There is no bounds check on values, so k must be below the row's ValueCount.
bool OptionUse::Number(std::size_t k, long double& value) {
  std::string problem;
  const std::string what = "il valore " + std::string(row->ValueName(k)) + " di " + name;
  if (ReadNumber(what, values[k], value, problem)) return true;
  Fail(problem);
  return false;
}

void OptionUse::Fail(std::string problem) {
  if (error.empty()) error = std::move(problem);
}

bool IsPictureName(std::string_view name) {
  constexpr std::string_view kEnding = ".svg";
  if (name.size() < kEnding.size()) return false;
  const std::string_view end = name.substr(name.size() - kEnding.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    // Folds ASCII letters by hand, independently of the locale: 'S' is 83 and becomes 115, 's'.
    // Thus "a.SVG" is a picture, and so is a file named just ".svg".
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] + 32) : end[i];
    if (c != kEnding[i]) return false;
  }
  return true;
}

std::span<const OptionRow> CommandLineOptions() {
  return kOptions;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   std::span<const OptionRow> options) {
  // This is where the dialogue is chosen: the default result has mode kDialogue and no error. The
  // parser would start from kRun and complain of the missing angles.
  if (arguments.empty()) return ParsedCommandLine{};
  return Parser(arguments, options).Run();
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  return ParseCommandLine(arguments, CommandLineOptions());
}

std::string UsageLine() {
  return "Uso: sarvin [opzioni] ZY ZX  (sarvin --help per l'aiuto)";
}

std::string VersionLine() {
  return std::string(kProgramName) + " " + std::string(kProgramVersion);
}

std::string UsageText() {
  // Where the description of an option begins; a longer name stands on a
  // line of its own.
  constexpr std::size_t kHelpColumn = 22;
  static constexpr std::string_view kHead[] = {
      "Uso: sarvin [opzioni] ZY ZX",
      "     sarvin [opzioni] --preset NOME",
      "     sarvin",
      "",
      "Senza argomenti il programma pone le sue domande sulla console.",
      "Con gli argomenti calcola la configurazione per gli angoli ZY e ZX, scrive",
      "sarvin.txt e sarvin.dxf come il dialogo e mostra le righe del resoconto;",
      "trasforma i file DXF entita' per entita'.",
      "",
      "Argomenti:",
      "  ZY                  angolo in gradi tra gli assi Z e Y proiettati",
      "  ZX                  angolo in gradi tra gli assi Z e X proiettati",
      "",
      "Opzioni:",
  };
  static constexpr std::string_view kTail[] = {
      "  --                  fine delle opzioni",
      "",
      "Le opzioni brevi si possono unire (-qn) e prendono il valore anche attaccato",
      "(-dDIR); delle lunghe basta l'inizio (--hel), e il valore si puo' dare dopo",
      "un segno = (--dir=DIR). Un numero negativo e' un angolo, non un'opzione.",
      "I numeri usano il punto come separatore decimale (30.5, non 30,5).",
      "Esempio: sarvin -g 40 50 40 50 -t casa.dxf casa-asso.dxf 120 120",
  };
  std::string text;
  // Every line of the help goes through here, so each gets its CR LF and the texts above are
  // written without one.
  const auto line = [&text](std::string_view part) {
    text += part;
    text += "\r\n";
  };
  for (std::string_view part : kHead)
    line(part);
  for (const OptionRow& row : kOptions) {
    std::string name = HelpName(row);
    std::string_view help = row.help;
    // At least two blanks must separate the name from the description, so a name may have up to 20
    // characters. "      --preset NOME" has 19 and shares its line; "  -r, --ratios LX LY LZ" has
    // 23 and stands alone.
    if (name.size() + 2 > kHelpColumn) {
      line(name);
      name.clear();
    }
    for (;;) {
      const std::size_t end = help.find('\n');
      // Pads the name to the column on the first turn; on the later ones name is empty and becomes
      // 22 blanks, which indents the continued description.
      name.resize(kHelpColumn, ' ');
      line(name + std::string(help.substr(0, end)));
      name.clear();
      // The last piece has no '\n' after it, so a description that ended in one would add a blank
      // line to the help.
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
    }
  }
  for (std::string_view part : kTail)
    line(part);
  return text;
}

}  // namespace sarvin
