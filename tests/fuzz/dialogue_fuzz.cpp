// The whole program on any bytes as its standard input.
//
// Each input runs RunProgram in this process (see RunUntilExit), in a fresh
// folder of its own. Every '/' of the input is read as '_': the file names the
// dialogue may type then stay inside that folder, whatever the fuzzer makes of
// them.
//
// Properties:
// - the run ends normally with 0, or with 1 for angles refused before the fit
//   (with its message and no file written), or with the run-time error of a
//   number that is not one (106) or of a file name that cannot be used (2, 5,
//   22, 32, 36), its message on the standard output;
// - after a normal end every value of "sarvin.txt", of "sarvin.dxf" and of
//   sarvin.dxf transformed is a number in fixed-point or exponent form, or
//   "+Inf", "-Inf" or "Nan" (a file that the transformation wrote over is
//   left out: the names are read from the input as the program reads them).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "fuzz_support.h"
#include "reference_reader.h"

namespace sarvin::fuzz {
namespace {

constexpr std::string_view kRefused = "Angoli non validi";
constexpr std::size_t kReportLabelWidth = 55;

const std::set<int> kFileErrors = {2, 5, 22, 32, 36};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// A value as the text layer writes it, the blanks in front allowed.
bool IsWrittenNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  if (text == "+Inf" || text == "-Inf" || text == "Nan") return true;
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const std::size_t e = text.find('E');
  if (e != std::string_view::npos) {
    // d.ddd...E+dddd
    const std::string_view mantissa = text.substr(0, e);
    const std::string_view exponent = text.substr(e + 1);
    return mantissa.size() >= 3 && IsDigit(mantissa[0]) && mantissa[1] == '.' &&
           AllDigits(mantissa.substr(2)) && exponent.size() == 5 &&
           (exponent[0] == '+' || exponent[0] == '-') && AllDigits(exponent.substr(1));
  }
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return AllDigits(text);
  return AllDigits(text.substr(0, point)) && AllDigits(text.substr(point + 1));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  if (start != text.size()) Fail("text without its last line end: \"%s\"", Shown(text).c_str());
  return lines;
}

void CheckReport(const std::string& report) {
  const std::vector<std::string> lines = Lines(report);
  if (lines.size() != 10 || !lines[9].empty()) Fail("report \"%s\"", Shown(report).c_str());
  for (int i = 0; i < 9; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    if (line.size() < kReportLabelWidth || !IsWrittenNumber(line.substr(kReportLabelWidth))) {
      Fail("report line %d \"%s\"", i + 1, Shown(line).c_str());
    }
  }
}

// Every value of a group code from 10 to 59 (coordinates, heights, angles).
void CheckDrawing(const std::string& drawing) {
  const std::vector<std::string> lines = Lines(drawing);
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    std::string_view code = lines[i];
    while (!code.empty() && code.front() == ' ')
      code.remove_prefix(1);
    if (!AllDigits(code)) Fail("sarvin.dxf line %zu \"%s\"", i + 1, Shown(lines[i]).c_str());
    const int number = std::stoi(std::string(code));
    if (number >= 10 && number <= 59 && !IsWrittenNumber(lines[i + 1])) {
      Fail("sarvin.dxf line %zu \"%s\"", i + 2, Shown(lines[i + 1]).c_str());
    }
  }
}

// The two file names the dialogue gives, read as the program reads them.
struct TypedNames {
  std::string in;
  std::string out;
};

TypedNames NamesOf(std::string_view dialogue) {
  ReferenceReader r(dialogue);
  for (int k = 0; k < 2; ++k) {
    r.NumberToken();
    r.SkipLine();
  }
  const char answer = r.AnswerChar();
  r.SkipLine();
  if (answer != 'N' && answer != 'n') {
    for (int k = 0; k < 4; ++k) {
      r.NumberToken();
      r.SkipLine();
    }
  }
  TypedNames names;
  names.in = r.RestOfLine();
  r.SkipLine();
  names.out = r.RestOfLine();
  return names;
}

void CheckEnding(const Ending& ending, int returned, const std::string& folder,
                 const std::string& dialogue, const std::string& console) {
  if (ending.exited) {
    char message[40];
    std::snprintf(message, sizeof message, "Runtime error %3d at ", ending.code % 256);
    if (console.find(message) == std::string::npos) {
      Fail("exit %d without its message: \"%s\"", ending.code, Shown(console, 2000).c_str());
    }
    if (ending.code != 106 && kFileErrors.count(ending.code) == 0) {
      Fail("run-time error %d", ending.code);
    }
    return;
  }
  const bool wrote = Exists(folder + "/sarvin.txt") || Exists(folder + "/sarvin.dxf");
  if (returned == 1) {
    if (console.find(kRefused) == std::string::npos || wrote) {
      Fail("refused run: \"%s\", files written %d", Shown(console, 2000).c_str(), wrote);
    }
    return;
  }
  if (returned != 0) Fail("RunProgram returned %d", returned);
  // The transformed file may have been written over the report or the
  // drawing: only what the program wrote last is checked.
  const TypedNames names = NamesOf(dialogue);
  if (names.out != "sarvin.txt") CheckReport(ReadFile(folder + "/sarvin.txt"));
  if (names.out != "sarvin.dxf") CheckDrawing(ReadFile(folder + "/sarvin.dxf"));
  if (names.in == "sarvin.dxf" && !names.out.empty() && names.out != "sarvin.txt") {
    CheckDrawing(ReadFile(folder + "/" + names.out));
  }
}

}  // namespace
}  // namespace sarvin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sarvin::fuzz;
  std::string input(reinterpret_cast<const char*>(data), size);
  for (char& c : input) {
    if (c == '/') c = '_';
  }
  const std::string& root = WorkFolder();
  WriteFile(root + "/dialogue.txt", input);
  std::string folder = root + "/run-XXXXXX";
  if (!mkdtemp(folder.data())) Fail("mkdtemp");

  int returned = -1;
  Ending ending;
  {
    InFolder inFolder(folder);
    ConsoleRedirect console(root + "/dialogue.txt", root + "/console.txt", root + "/error.txt");
    ending = RunUntilExit([&returned] { returned = sarvin::RunProgram(); });
  }
  CheckEnding(ending, returned, folder, input, ReadFile(root + "/console.txt"));
  std::filesystem::remove_all(folder);
  return 0;
}
