#ifndef SARVIN_APP_COMMAND_LINE_H_
#define SARVIN_APP_COMMAND_LINE_H_

#include <array>
#include <cstdint>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "solver/fit_problem.h"

// The command line, read as getopt_long reads one, with two differences that
// the program's angles need: an argument that is a number ("-120", "-.5") is
// an angle, never an option, and the values of an option are taken as they
// come, whatever they look like ("-g -10 50 45 45", "-t -x.dxf -").
//
// The forms taken:
//   -q -e          short flags, or combined: -qe
//   -d DIR -dDIR   a short option's first value apart or attached
//   --dir DIR --dir=DIR
//                  a long option's first value apart or after '='
//   --hel          any unambiguous beginning of a long name
//   --             the end of the options
// An option of several values (-g, -t) takes the rest of them from the
// arguments that follow its first one.
//
// ----- Adding an option
//
// An option is one row of the table kOptions in command_line.cpp, and what it
// sets is a field of CommandLine below:
//   1. add the field to CommandLine, with its default;
//   2. write its action, `void Xxx(OptionUse& use)`, beside the others in
//      command_line.cpp: it reads use.values (as many as the row names, as
//      typed; use.Number reads one as a number of the program's grammar) and
//      sets use.line, or calls use.Fail with what is wrong;
//   3. add the row: its short letter ('\0' for none), its long name without
//      "--", the names of its values (blank-separated, "" for a flag: their
//      count is the number of values taken), whether it may be given more
//      than once, the long name of an option it cannot be used with (or ""),
//      the action, and its lines of --help ('\n' between them).
// The parser does the rest: the forms above, prefixes, the values missing,
// an option given twice, the pair that does not go together, and --help's
// lines. Its messages name the option as the user typed it: "-g" or
// "--guess".
namespace sarvin {

inline constexpr std::string_view kProgramName = "sarvin";
inline constexpr std::string_view kProgramVersion = "1.1.0";

// The output name that stands for the standard output.
inline constexpr std::string_view kStandardOutputName = "-";

enum class CommandMode {
  kDialogue,  // no arguments: the console dialogue, unchanged
  kHelp,
  kVersion,
  kRun,
};

struct Transformation {
  std::string input;
  std::string output;  // kStandardOutputName for the standard output
};

// What the arguments ask for. The angles are in degrees, as typed in the
// dialogue; so are the four guesses.
struct CommandLine {
  CommandMode mode = CommandMode::kDialogue;
  long double angleZY = 0;
  long double angleZX = 0;
  bool hasGuesses = false;
  // Azimuth and zenith of the normal, then of the projection direction.
  std::array<long double, 4> guesses{};
  // The drawn length of a unit segment of the X, Y and Z axes: typed, or the
  // preset's.
  AxisRatios ratios = kEqualRatios;
  bool hasRatios = false;
  // The name of the preset that gave the two angles; empty for none.
  std::string_view preset;
  std::vector<Transformation> transformations;
  bool quiet = false;
  // The transformations by the dialogue's line rule; otherwise entity by
  // entity.
  bool lineRule = false;
  // Neither sarvin.txt nor sarvin.dxf is written.
  bool noFiles = false;
  // The folder of sarvin.txt and sarvin.dxf; empty for the current folder.
  std::string folder;
  // Where the picture of the configuration goes (relative to the current
  // folder, as the names of --transform); empty for none.
  std::string picture;
  // The entity-aware transformations write every entity in the drawing's
  // plane, z = 0.
  bool flat = false;
  // The most entities a drawing may expand into through its block
  // references; 0 for the transformer's own limit.
  std::uint64_t maxEntities = 0;
};

// True for a transformation's OUT that asks for a picture: a name ending in
// ".svg", in any case.
bool IsPictureName(std::string_view name);

struct OptionRow;

// One option met in the arguments, as its action sees it.
struct OptionUse {
  const OptionRow* row = nullptr;
  // The option as the messages name it: "-g" or "--guess".
  std::string name;
  // Its values as typed, as many as the row names.
  std::vector<std::string> values;
  CommandLine* line = nullptr;
  std::string error;

  // Reads values[k] as a number of the program's grammar, the same that the
  // dialogue reads; false, with the message set, when it is not one.
  bool Number(std::size_t k, long double& value);
  // The first problem is the one told.
  void Fail(std::string problem);
};

using OptionAction = void (*)(OptionUse& use);

struct OptionRow {
  char shortName;  // '\0' for a long name only
  std::string_view longName;
  std::string_view valueNames;  // "IN OUT"; "" for a flag
  bool repeatable;
  std::string_view notWith;  // the long name of an option it excludes, or ""
  OptionAction apply;
  std::string_view help;  // the lines shown by --help, '\n' between them

  std::size_t ValueCount() const;
  // The name of value k, as in "AZN".
  std::string_view ValueName(std::size_t k) const;
};

// Either the command line or, when error is not empty, the Italian text of
// what is wrong with which argument.
struct ParsedCommandLine {
  CommandLine line;
  std::string error;

  bool ok() const { return error.empty(); }
};

// The program's options, in the order --help shows them.
std::span<const OptionRow> CommandLineOptions();

// The arguments after the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);
// The same over another table of options: the forms, prefixes and checks do
// not depend on which options there are.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   std::span<const OptionRow> options);

// The full help; like every line the program writes, each ends in CR LF.
std::string UsageText();
// The one line shown after a command-line error, without its line end.
std::string UsageLine();
// The name and the version, without a line end.
std::string VersionLine();

}  // namespace sarvin

#endif  // SARVIN_APP_COMMAND_LINE_H_
