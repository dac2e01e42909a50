// Not written yet.
#include "textio/text_file.h"
#include <cstdlib>
namespace sarvin {
TextFile& ConsoleIn() { static TextFile f; return f; }
TextFile& ConsoleOut() { static TextFile f; return f; }
void CreateForWriting(TextFile&, const std::string&) {}
void OpenForReading(TextFile&, const std::string&) {}
void CloseTextFile(TextFile&) {}
void WriteStr(TextFile&, std::string_view) {}
void WriteFixed(TextFile&, long double, int, int) {}
void WriteInt(TextFile&, std::int32_t, int) {}
void WriteLineEnd(TextFile&) {}
void FlushOutput(TextFile&) {}
long double ReadReal(TextFile&) { return 0; }
char ReadAnswerChar(TextFile&) { return 26; }
void ReadRestOfLine(TextFile&, std::string& line) { line.clear(); }
void SkipLine(TextFile&) {}
bool AtEndOfFile(TextFile&) { return true; }
int PendingError() { return 0; }
void SetPendingError(int, IoOperation) {}
void CheckIo() {}
void RunTimeError(int code, IoOperation) { std::exit(code); }
void CloseConsole() {}
}  // namespace sarvin
