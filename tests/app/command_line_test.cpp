/*
 * Argument vectors go through ParseCommandLine, and what comes back is compared with an expected
 * CommandLine or with the exact Italian error text. Lines meant to be valid pass through Accepted,
 * which also reports an unexpected error; refused lines call the parser directly and read its
 * error field. The larger tests walk tables of cases and label a failure with the case's first
 * argument. One test hands the parser an option table of its own, and the last one checks the
 * usage text against the program's own table.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sarvin {
namespace {

using Args = std::vector<std::string>;

// Uses EXPECT_TRUE because gtest's ASSERT macros need a function returning void. A refused line
// therefore reports its error here and the caller still goes on to compare the returned fields, so
// one parsing failure can show up as several.
CommandLine Accepted(const Args& args) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  EXPECT_TRUE(parsed.ok()) << parsed.error;
  return parsed.line;
}

// An empty vector is a valid line, not one with missing angles; "-q" alone, by contrast, is
// refused for lacking both angles.
TEST(CommandLineTest, NoArgumentsIsTheDialogue) {
  EXPECT_EQ(Accepted({}).mode, CommandMode::kDialogue);
}

// The mode is decided by whichever of the two options comes first, and the angle count is not
// checked: {"120", "--help", "--nonsense"} has one angle and an unknown option, yet is accepted as
// help.
TEST(CommandLineTest, HelpAndVersionEndTheReadingWhereTheyStand) {
  struct Case {
    Args args;
    CommandMode mode;
  };
  const Case cases[] = {
      {{"-h"}, CommandMode::kHelp},
      {{"--help"}, CommandMode::kHelp},
      {{"-V"}, CommandMode::kVersion},
      {{"--version"}, CommandMode::kVersion},
      // What follows is not read, not even a mistake.
      {{"120", "--help", "--nonsense"}, CommandMode::kHelp},
      {{"--version", "--help"}, CommandMode::kVersion},
      {{"-q", "-h", "1,5"}, CommandMode::kHelp},
  };
  // The failure label reads c.args[0], so a row added here needs at least one argument.
  for (const Case& c : cases) {
    EXPECT_EQ(Accepted(c.args).mode, c.mode) << c.args[0];
  }
}

TEST(CommandLineTest, TheAnglesAndEveryOption) {
  // Options with values take a fixed number of arguments: -g takes 10, 20.5, -30 and 4e1, then
  // each -t or --transform takes two and --dir one. What remains, 120 and -.5, are the angles in
  // the order ZY, ZX. Both -30 and -.5 begin with a dash but are read as numbers.
  const CommandLine line =
      Accepted({"-q", "--line-rule", "-n", "-g", "10", "20.5", "-30", "4e1", "-t", "a.dxf", "b.dxf",
                "--transform", "c.dxf", "-", "--dir", "out", "120", "-.5"});
  EXPECT_EQ(line.mode, CommandMode::kRun);
  EXPECT_EQ(line.angleZY, 120.0L);
  EXPECT_EQ(line.angleZX, -0.5L);
  EXPECT_TRUE(line.quiet);
  EXPECT_TRUE(line.lineRule);
  EXPECT_TRUE(line.noFiles);
  // An assertion that stops the test, as the guesses below have meaning only when they were given.
  ASSERT_TRUE(line.hasGuesses);
  EXPECT_EQ(line.guesses[0], 10.0L);
  EXPECT_EQ(line.guesses[1], 20.5L);
  EXPECT_EQ(line.guesses[2], -30.0L);
  EXPECT_EQ(line.guesses[3], 40.0L);
  // Repeated -t options add up in the order typed. The size is asserted first so that the indexing
  // below stays inside the vector.
  ASSERT_EQ(line.transformations.size(), 2u);
  EXPECT_EQ(line.transformations[0].input, "a.dxf");
  EXPECT_EQ(line.transformations[0].output, "b.dxf");
  EXPECT_EQ(line.transformations[1].input, "c.dxf");
  EXPECT_EQ(line.transformations[1].output, "-");
  EXPECT_EQ(line.folder, "out");
}

// Two bare angles are enough for a run; everything else keeps its default, and an empty folder
// string stands for no --dir given.
TEST(CommandLineTest, DefaultsWithOnlyTheAngles) {
  const CommandLine line = Accepted({"90", "135"});
  EXPECT_EQ(line.mode, CommandMode::kRun);
  EXPECT_FALSE(line.hasGuesses);
  EXPECT_FALSE(line.quiet);
  EXPECT_FALSE(line.lineRule);
  EXPECT_FALSE(line.noFiles);
  EXPECT_TRUE(line.transformations.empty());
  EXPECT_TRUE(line.folder.empty());
}

TEST(CommandLineTest, NumbersAreReadAsTheDialogueReadsThem) {
  // The value is the extended real nearest to the text, as typed answers.
  const CommandLine line = Accepted({"0.1", "1e-4930"});
  // The L suffix matters: 0.1L and the double 0.1 are different values where long double is wider,
  // so a parser going through double would fail here. 1e-4930 is far below the smallest double,
  // about 4.9e-324, and would come out as 0.
  EXPECT_EQ(line.angleZY, 0.1L);
  EXPECT_EQ(line.angleZX, 1e-4930L);
}

TEST(CommandLineTest, OptionValuesAreTakenWhateverTheyLookLike) {
  // -t takes the next two arguments without looking at them, so "-q" becomes an input name and
  // "--help" an output name. The run mode and the quiet flag stay untouched, and "--dir=-d"
  // likewise gives the folder "-d".
  const CommandLine line = Accepted({"-t", "-q", "--help", "--dir=-d", "120", "120"});
  ASSERT_EQ(line.transformations.size(), 1u);
  EXPECT_EQ(line.transformations[0].input, "-q");
  EXPECT_EQ(line.transformations[0].output, "--help");
  EXPECT_EQ(line.folder, "-d");
  EXPECT_FALSE(line.quiet);
}

TEST(CommandLineTest, DoubleDashEndsTheOptions) {
  // Once "--" is passed, "-e5" is no longer looked up as the flag -e but read as the second angle.
  const CommandLine line = Accepted({"-q", "--", "-120", "-e5"});
  EXPECT_TRUE(line.quiet);
  EXPECT_EQ(line.angleZY, -120.0L);
  EXPECT_EQ(line.angleZX, 0.0L);  // the grammar's: no mantissa digits is 0
  EXPECT_FALSE(line.lineRule);
}

TEST(CommandLineTest, FlagsMayBeRepeated) {
  // "-nn" is one argument giving the same flag twice. Flags can be repeated because the second use
  // changes nothing, whereas a second -g, -d, -r or --preset is refused.
  const CommandLine line = Accepted({"-q", "--quiet", "-l", "-l", "-nn", "120", "120"});
  EXPECT_TRUE(line.quiet);
  EXPECT_TRUE(line.lineRule);
  EXPECT_TRUE(line.noFiles);
  // Entity by entity is the default: asking for it changes nothing.
  const CommandLine entities = Accepted({"-e", "--entities", "120", "120"});
  // Checks that -e leaves lineRule false; it is refused only when combined with -l.
  EXPECT_FALSE(entities.lineRule);
}

// The forms of getopt_long: combined flags, attached values, long prefixes
// and "=VALUE"; numbers stay angles and values stay as typed.
TEST(CommandLineTest, TheFormsOfGetoptLong) {
  // The expected state after a line is accepted; the last field is the number of transformations,
  // not their names.
  struct Case {
    Args args;
    bool quiet;
    bool lineRule;
    bool noFiles;
    std::string folder;
    std::size_t transformations;
  };
  // In a cluster, letters are flags until one takes a value, and the rest of the argument is then
  // that value: "-qdout" is -q and the folder "out". With nothing left, as in "-qd" "-n", the next
  // argument is the value, so noFiles stays false. "--dir=a=b" splits at the first equals sign.
  // For -t an attached value counts as the first of two: "-qtin.dxf" "-" reads in.dxf and then "-"
  // as the output.
  const Case cases[] = {
      {{"-qn", "120", "120"}, true, false, true, "", 0},
      {{"-qe", "120", "120"}, true, false, false, "", 0},
      {{"-nql", "120", "120"}, true, true, true, "", 0},
      {{"-dout", "120", "120"}, false, false, false, "out", 0},
      {{"-qdout", "120", "120"}, true, false, false, "out", 0},
      {{"-qd", "-n", "120", "120"}, true, false, false, "-n", 0},
      {{"-d-q", "120", "120"}, false, false, false, "-q", 0},
      {{"--dir=a=b", "120", "120"}, false, false, false, "a=b", 0},
      {{"--di", "out", "--qu", "--no", "--line", "120", "120"}, true, true, true, "out", 0},
      {{"--d=out", "120", "120"}, false, false, false, "out", 0},
      {{"-qtin.dxf", "-", "120", "120"}, true, false, false, "", 1},
      {{"--tr=in.dxf", "out.dxf", "-120", "-120"}, false, false, false, "", 1},
      {{"-tin.dxf", "-e", "-e", "120", "120"}, false, false, false, "", 1},
  };
  for (const Case& c : cases) {
    const CommandLine line = Accepted(c.args);
    EXPECT_EQ(line.quiet, c.quiet) << c.args[0];
    EXPECT_EQ(line.lineRule, c.lineRule) << c.args[0];
    EXPECT_EQ(line.noFiles, c.noFiles) << c.args[0];
    EXPECT_EQ(line.folder, c.folder) << c.args[0];
    EXPECT_EQ(line.transformations.size(), c.transformations) << c.args[0];
  }
  // The attached -10 and the three arguments after it fill the four guesses; "--hel" is then free
  // to be read as a prefix of --help, which is why no angles are needed.
  const CommandLine attached = Accepted({"-g-10", "50", "-45", "45", "--hel"});
  EXPECT_EQ(attached.mode, CommandMode::kHelp);
  // --guess takes -10 from behind the equals sign and then 50, -45 and 4e1, which makes four. The
  // next two, -1e2 and -.5, are the angles -100 and -0.5.
  const CommandLine guessed = Accepted({"--guess=-10", "50", "-45", "4e1", "-1e2", "-.5"});
  EXPECT_EQ(guessed.guesses[0], -10.0L);
  EXPECT_EQ(guessed.guesses[3], 40.0L);
  EXPECT_EQ(guessed.angleZY, -100.0L);
  EXPECT_EQ(guessed.angleZX, -0.5L);
  // Here "--" falls where the second value of -t is due, so it is an output name and does not end
  // the options.
  const CommandLine out = Accepted({"-t-x.dxf", "--", "120", "120"});
  EXPECT_EQ(out.transformations[0].input, "-x.dxf");
  EXPECT_EQ(out.transformations[0].output, "--");
  EXPECT_EQ(Accepted({"--vers"}).mode, CommandMode::kVersion);
  // A cluster may end in a mode letter: -q is read first, then V ends the reading.
  EXPECT_EQ(Accepted({"-qV"}).mode, CommandMode::kVersion);
}

// The action for rows where only the name matching is under test; it leaves the command line as it
// was.
void NoAction(OptionUse&) {}

// Stores the value in the line being built, so that a test can see which text reached the action.
// It reads values[0] and so belongs only on a row that names a value.
void TakeFolder(OptionUse& use) { use.line->folder = use.values[0]; }

// Prefixes over a table where some names begin others.
TEST(CommandLineTest, PrefixesOverAnotherTable) {
  // A short name of '\0' means the option has none. "line" is both a full name and the beginning
  // of two others, which is the case the prefix rules must settle.
  const OptionRow rows[] = {
      {'\0', "line", "", true, "", NoAction, "x"},
      {'\0', "line-rule", "", true, "", NoAction, "x"},
      {'\0', "line-width", "W", false, "", TakeFolder, "x"},
      {'x', "max", "", true, "", NoAction, "x"},
  };
  struct Case {
    Args args;
    std::string error;
  };
  // An exact name wins over longer ones, so "--line" is accepted, while "--line-" fits two rows
  // and "--li" three, listed in table order. The part after the equals sign is not matched:
  // "--li=3" is ambiguous as "--li". An empty name, "--=3", is unknown instead of a prefix of
  // everything, and so is "--maxi", longer than "max". Two spellings of one option count as a
  // repeat, as "--line-wi=5" after "--line-width" shows.
  const Case cases[] = {
      {{"--line", "1", "2"}, ""},
      {{"--line-w=5", "1", "2"}, ""},
      {{"--line-", "1", "2"}, "l'opzione \"--line-\" e' ambigua: --line-rule, --line-width"},
      {{"--li=3", "1", "2"}, "l'opzione \"--li\" e' ambigua: --line, --line-rule, --line-width"},
      {{"--m", "1", "2"}, ""},
      {{"--=3", "1", "2"}, "opzione sconosciuta \"--=3\""},
      {{"--maxi", "1", "2"}, "opzione sconosciuta \"--maxi\""},
      {{"-q", "1", "2"}, "opzione sconosciuta \"-q\""},
      {{"--line-width", "4", "--line-wi=5", "1", "2"},
       "l'opzione --line-width e' data piu' di una volta"},
  };
  for (const Case& c : cases) {
    // An empty error means the line was accepted, so the same comparison serves both outcomes.
    EXPECT_EQ(ParseCommandLine(c.args, rows).error, c.error) << c.args[0];
  }
  // The unique prefix "line-wid" reaches TakeFolder, and the space inside the value is kept.
  EXPECT_EQ(ParseCommandLine({"--line-wid=a b", "1", "2"}, rows).line.folder, "a b");
}

TEST(CommandLineTest, MistakesNameTheArgumentAndWhatIsWrong) {
  struct Case {
    Args args;
    std::string message;
  };
  // Messages name an option in full even when a prefix was typed, so "--di=b" is reported as
  // --dir, but quote the argument as typed. An unknown letter in a cluster is named with its
  // cluster, except when it is not ASCII: a single byte of a UTF-8 letter would be unreadable, so
  // the argument is quoted whole. Mistakes in options are told before missing angles, as with "-x"
  // alone. The decimal hint appears for "30,5" but not for "12O", which ends in a letter.
  const Case cases[] = {
      {{"--bogus", "120", "120"}, "opzione sconosciuta \"--bogus\""},
      {{"-x"}, "opzione sconosciuta \"-x\""},
      {{"-qx", "120", "120"}, "opzione sconosciuta \"-x\" in \"-qx\""},
      {{"-q\xc3\xa8", "120", "120"}, "opzione sconosciuta \"-q\xc3\xa8\""},
      {{"--nonsense=-q", "120", "120"}, "opzione sconosciuta \"--nonsense=-q\""},
      {{"--qu=yes", "120", "120"}, "l'opzione --quiet non prende valori: \"--qu=yes\""},
      {{"-l", "-e", "120", "120"}, "l'opzione -e non si puo' usare insieme a -l"},
      {{"--entities", "-ql", "120", "120"},
       "l'opzione -l non si puo' usare insieme a --entities"},
      {{"-dout", "--di=b", "120", "120"}, "l'opzione --dir e' data piu' di una volta"},
      {{"-gx", "2", "3", "4", "120", "120"}, "il valore AZN di -g non e' un numero: \"x\""},
      {{"-g1", "2", "3"}, "l'opzione -g vuole 4 valori (AZN ZEN AZD ZED), ne ha 3"},
      {{"--transform=a.dxf"}, "l'opzione --transform vuole 2 valori (IN OUT), ne ha 1"},
      {{"--dir="}, "l'opzione --dir ha un nome di cartella vuoto"},
      {{"120", "120", "-qd"}, "l'opzione -d vuole un valore (DIR), non ne ha nessuno"},
      {{"120", "120", "-g1"}, "l'opzione -g vuole 4 valori (AZN ZEN AZD ZED), ne ha 1"},
      {{"-qnz", "120", "120"}, "opzione sconosciuta \"-z\" in \"-qnz\""},
      {{"--quiet=yes", "120", "120"}, "l'opzione --quiet non prende valori: \"--quiet=yes\""},
      {{"--what=1", "120", "120"}, "opzione sconosciuta \"--what=1\""},
      {{"120"}, "manca l'angolo ZX"},
      {{"-q"}, "mancano gli angoli ZY e ZX"},
      {{"120", "120", "90"}, "argomento in piu' \"90\": gli angoli sono due, ZY e ZX"},
      {{"30,5", "120"},
       "l'angolo ZY non e' un numero: \"30,5\"; usare il punto come separatore decimale"},
      {{"120", "12O"}, "l'angolo ZX non e' un numero: \"12O\""},
      {{"120", "120 "}, "l'angolo ZX non e' un numero: \"120 \""},
      {{"120", "1e5000"}, "l'angolo ZX non e' un numero: \"1e5000\""},
      {{"", "120"}, "l'angolo ZY e' vuoto"},
      {{"120", "-"}, "l'angolo ZX non e' un numero: \"-\""},
      {{"-g", "1", "2", "x", "4", "120", "120"}, "il valore AZD di -g non e' un numero: \"x\""},
      {{"120", "120", "-g", "1", "2"}, "l'opzione -g vuole 4 valori (AZN ZEN AZD ZED), ne ha 2"},
      {{"-g", "1", "2", "3", "4", "--guess", "1", "2", "3", "4", "120", "120"},
       "l'opzione --guess e' data piu' di una volta"},
      {{"120", "120", "-t", "a.dxf"}, "l'opzione -t vuole 2 valori (IN OUT), ne ha 1"},
      {{"120", "120", "--transform"},
       "l'opzione --transform vuole 2 valori (IN OUT), non ne ha nessuno"},
      {{"-t", "", "b.dxf", "120", "120"}, "l'opzione -t ha un nome di file vuoto"},
      {{"-t", "-", "b.dxf", "120", "120"},
       "l'opzione -t vuole come IN il nome di un file, non \"-\""},
      {{"-t", "a.dxf", "b.dxf", "-t", "c.dxf", "b.dxf", "120", "120"},
       "il file di uscita \"b.dxf\" e' dato a piu' di una trasformazione"},
      {{"120", "120", "-d"}, "l'opzione -d vuole un valore (DIR), non ne ha nessuno"},
      {{"-d", "a", "--dir=b", "120", "120"}, "l'opzione --dir e' data piu' di una volta"},
      {{"--dir=", "120", "120"}, "l'opzione --dir ha un nome di cartella vuoto"},
      // The first mistake is the one told.
      {{"--bogus", "30,5"}, "opzione sconosciuta \"--bogus\""},
      // A control byte in an argument does not reach the terminal.
      {{"--a\x1b[2J", "1", "2"}, "opzione sconosciuta \"--a?[2J\""},
  };
  for (const Case& c : cases) {
    // Calls the parser directly, since Accepted would count the expected error as a failure.
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.error, c.message) << c.args[0];
    // A refused line has the same mode as an empty one, so a caller has to look at the error
    // before it looks at the mode.
    EXPECT_EQ(parsed.line.mode, CommandMode::kDialogue) << "nothing is kept of a refused line";
  }
}

// Two transformations may share "-", although the same file name given twice as an output is
// refused.
TEST(CommandLineTest, TheStandardOutputMayTakeSeveralTransformations) {
  const CommandLine line = Accepted({"-t", "a.dxf", "-", "-t", "b.dxf", "-", "120", "120"});
  EXPECT_EQ(line.transformations.size(), 2u);
}

// Ratios as typed, a preset's angles and ratios, and ratios typed beside a
// preset in place of its own, before or after it.
TEST(CommandLineTest, RatiosAndPresets) {
  // The expected preset is empty when the angles were typed. The ratios are in the order of the
  // option's values, LX, LY, LZ.
  struct Case {
    Args args;
    long double zy, zx;
    AxisRatios ratios;
    std::string_view preset;
  };
  // -r takes three values and leaves the angles: "90" "--ratios=2" "1e-3" "7" "135" gives the
  // ratios 2, 0.001 and 7 between the two angles. Typed ratios win over a preset's in either
  // order: militare has 1, 1, 1, but with -r before or after it the third becomes 0.667. The
  // angles still come from the preset.
  const Case cases[] = {
      {{"90", "135"}, 90, 135, {1, 1, 1}, ""},
      {{"-r", "0.5", "1", "1", "90", "135"}, 90, 135, {0.5L, 1, 1}, ""},
      {{"90", "--ratios=2", "1e-3", "7", "135"}, 90, 135, {2, 1e-3L, 7}, ""},
      {{"-r.5", "1", "1", "--", "-90", "-135"}, -90, -135, {0.5L, 1, 1}, ""},
      {{"--preset", "cavaliera"}, 90, 135, {0.5L, 1, 1}, "cavaliera"},
      {{"--preset=cavaliera-intera"}, 90, 135, {1, 1, 1}, "cavaliera-intera"},
      {{"--pre", "dimetrica"}, 97, 132, {0.5L, 1, 1}, "dimetrica"},
      {{"--preset", "militare"}, 150, 120, {1, 1, 1}, "militare"},
      {{"--preset", "isometrica"}, 120, 120, {1, 1, 1}, "isometrica"},
      {{"--preset", "militare", "-r", "1", "1", "0.667"}, 150, 120, {1, 1, 0.667L}, "militare"},
      {{"-r", "1", "1", "0.667", "--preset", "militare"}, 150, 120, {1, 1, 0.667L}, "militare"},
      {{"-g", "1", "2", "3", "4", "--preset", "cavaliera"}, 90, 135, {0.5L, 1, 1}, "cavaliera"},
  };
  // The comparisons are exact, so the expected fractions need their L suffix: 0.667 as a double is
  // another value.
  for (const Case& c : cases) {
    const CommandLine line = Accepted(c.args);
    EXPECT_EQ(line.angleZY, c.zy) << c.args[0];
    EXPECT_EQ(line.angleZX, c.zx) << c.args[0];
    EXPECT_EQ(line.ratios, c.ratios) << c.args[0];
    EXPECT_EQ(line.preset, c.preset) << c.args[0];
  }
  struct Mistake {
    Args args;
    std::string message;
  };
  // Ratios must be above zero after reading, so "-0" is refused, and "1e-5000", too small to
  // represent, is refused as 0. "1e5000" is too large and is no number at all. In {"-r", "1", "1",
  // "90", "135"} the 90 is taken as LZ and 135 becomes ZY, so the message about the missing ZX
  // recalls that -r takes three values. Preset names are case-sensitive, and an angle beside a
  // preset is refused on either side of it.
  const Mistake mistakes[] = {
      {{"-r", "0", "1", "1", "90", "135"}, "il valore LX di -r deve essere maggiore di 0: \"0\""},
      {{"-r", "1", "-0.5", "1", "90", "135"},
       "il valore LY di -r deve essere maggiore di 0: \"-0.5\""},
      {{"-r", "1", "1", "-0", "90", "135"}, "il valore LZ di -r deve essere maggiore di 0: \"-0\""},
      {{"-r", "1", "1", "1e-5000", "90", "135"},
       "il valore LZ di -r deve essere maggiore di 0: \"1e-5000\""},
      {{"--ratios", "1", "uno", "1", "90", "135"},
       "il valore LY di --ratios non e' un numero: \"uno\""},
      {{"-r", "1", "1", "0,5", "90", "135"},
       "il valore LZ di -r non e' un numero: \"0,5\"; usare il punto come separatore decimale"},
      {{"-r", "1", "1", "1e5000", "90", "135"}, "il valore LZ di -r non e' un numero: \"1e5000\""},
      {{"90", "135", "-r", "1", "1"}, "l'opzione -r vuole 3 valori (LX LY LZ), ne ha 2"},
      {{"-r", "1", "1", "90", "135"},
       "manca l'angolo ZX (-r prende tre valori, LX LY LZ, prima degli angoli)"},
      {{"-r", "1", "1", "1", "-r", "1", "1", "1", "90", "135"},
       "l'opzione -r e' data piu' di una volta"},
      {{"--preset", "cavaliera", "90", "135"},
       "l'angolo \"90\" non si puo' dare insieme a --preset, che da' gia' gli angoli ZY e ZX"},
      {{"120", "--preset", "isometrica"},
       "l'angolo \"120\" non si puo' dare insieme a --preset, che da' gia' gli angoli ZY e ZX"},
      {{"--preset", "Cavaliera"},
       "l'opzione --preset non conosce \"Cavaliera\": i nomi sono cavaliera, cavaliera-intera, "
       "dimetrica, militare, isometrica"},
      {{"--preset", "militare", "--preset", "militare"},
       "l'opzione --preset e' data piu' di una volta"},
      {{"--preset"}, "l'opzione --preset vuole un valore (NOME), non ne ha nessuno"},
  };
  for (const Mistake& m : mistakes) {
    EXPECT_EQ(ParseCommandLine(m.args).error, m.message) << m.args[0];
  }
}

TEST(CommandLineTest, UsageAndVersion) {
  EXPECT_EQ(VersionLine(), "sarvin 1.1.0");
  const std::string usage = UsageText();
  // rfind with position 0 can match only at the start, so this asks whether the usage text begins
  // with the first 27 characters of the usage line.
  EXPECT_EQ(usage.rfind(UsageLine().substr(0, 27), 0), 0u) << usage;
  // Every line ends in CR LF, and every option is told.
  EXPECT_EQ(usage.substr(usage.size() - 2), "\r\n");
  // Walks the real option table, so an option added there without a line in the usage text fails
  // here. Rows without a short name are looked for at the start of a line with six spaces, which
  // keeps the long names aligned.
  for (const OptionRow& row : CommandLineOptions()) {
    const std::string option =
        (row.shortName != '\0' ? std::string("  -") + row.shortName + ", --" : "\n      --") +
        std::string(row.longName);
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // The loop above looks for long names, so the bare "--" needs a check of its own.
  EXPECT_NE(usage.find("\r\n  --  "), std::string::npos);
  EXPECT_NE(usage.find("\r\n  -d, --dir DIR       cartella"), std::string::npos) << usage;
  // Visits every line feed, restarting one past the last find so that the search advances, and
  // stops at the first one without a carriage return before it.
  for (std::size_t at = usage.find('\n'); at != std::string::npos; at = usage.find('\n', at + 1)) {
    ASSERT_EQ(usage[at - 1], '\r');
  }
}

}  // namespace
}  // namespace sarvin
