#ifndef SARVIN_APP_COMMAND_LINE_H_
#define SARVIN_APP_COMMAND_LINE_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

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
  std::vector<Transformation> transformations;
  bool quiet = false;
  bool entities = false;
  // The folder of sarvin.txt and sarvin.dxf; empty for the current folder.
  std::string folder;
};

// Either the command line or, when error is not empty, the Italian text of
// what is wrong with which argument.
struct ParsedCommandLine {
  CommandLine line;
  std::string error;

  bool ok() const { return error.empty(); }
};

// The arguments after the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The full help; like every line the program writes, each ends in CR LF.
std::string UsageText();
// The one line shown after a command-line error, without its line end.
std::string UsageLine();
// The name and the version, without a line end.
std::string VersionLine();

}  // namespace sarvin

#endif  // SARVIN_APP_COMMAND_LINE_H_
