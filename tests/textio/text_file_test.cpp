/*
 * Runs the text file functions on real files, pipes and terminals: reading lines, numbers and
 * answers, writing in blocks of 128 bytes, failures, and the console. The functions report trouble
 * through one pending error shared by all files, which keeps the first failure until
 * ClearPendingError, so tests clear it between cases. The fixture gives each test its own current
 * folder, where Spit prepares files and Slurp reads back what reached the disk. Whatever ends the
 * process, changes its user or needs another standard stream runs in a forked child, and the
 * parent judges it by exit code and output.
 */
#include "textio/text_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace sarvin {
namespace {

// A missing file gives an empty string just as an empty one does, so a comparison with "" does not
// prove that the file exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream closes when it goes out of scope, so the bytes can be read back as soon as this
// returns.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool Exists(const std::string& path) {
  struct stat info;
  // lstat does not follow a symbolic link, so a dangling link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

// Every test works in a fresh folder of its own, which is the current folder,
// and starts and ends with no error pending.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and not
    // a literal.
    char pattern[] = "/tmp/textio-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // mkdtemp gives the folder to its owner alone. The ordinary user of AccessDeniedIsError5 has
    // to be able to enter it, or the refusals would come from this folder and not from the files
    // under test.
    chmod(folder_.c_str(), 0755);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    ClearPendingError();
  }

  void TearDown() override {
    ClearPendingError();
    // The current folder belongs to the whole process, so it is put back before the temporary one
    // is removed.
    EXPECT_EQ(chdir(previous_.c_str()), 0);
    const std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::string folder_;
  std::string previous_;
};

// ----- Reading

std::vector<std::string> ReadAllLines(TextFile& file) {
  std::vector<std::string> lines;
  while (!AtEndOfFile(file)) {
    std::string line;
    ReadRestOfLine(file, line);
    SkipLine(file);
    lines.push_back(line);
  }
  return lines;
}

// A line read in parts of any size is the line read whole, with the same CRs
// counted and the same line cut short; a part ends a line only at its end.
TEST_F(TextFileTest, LinesReadInPartsAreTheWholeLines) {
  struct Case {
    std::string bytes;
    // Counts the CRs not followed by an LF, those at the end of the input included. The two line
    // numbers below count from 1, with 0 for none; cutLine is the first line that a byte 26 cuts
    // short.
    std::uint64_t loneCrs;
    std::uint64_t firstLoneCrLine;
    std::uint64_t cutLine;
  };
  const std::string wide(70000, 'w');  // beyond one read-ahead
  const Case cases[] = {
      {"ab\ncd\r\nef", 0, 0, 0},
      {"a\rb\rc\r\n\r\r\n", 3, 1, 0},
      {"x\n" + wide + "\r" + wide + "\r\n" + wide + "\r", 2, 2, 0},
      {"ab\x1a" "cd\nef\r\x1a\ngh\x1a", 1, 2, 1},
      {std::string(65535, 'c') + "\r\n\r", 1, 2, 0},
  };
  for (const Case& c : cases) {
    Spit("in.txt", c.bytes);
    TextFile whole;
    OpenForReading(whole, "in.txt");
    const std::vector<std::string> expected = ReadAllLines(whole);
    EXPECT_EQ(whole.loneCarriageReturns(), c.loneCrs) << c.bytes.substr(0, 20);
    EXPECT_EQ(whole.firstLoneCarriageReturnLine(), c.firstLoneCrLine) << c.bytes.substr(0, 20);
    EXPECT_EQ(whole.firstCutLine(), c.cutLine) << c.bytes.substr(0, 20);
    CloseTextFile(whole);
    for (const std::size_t part : {1, 2, 7, 4096, 65536}) {
      TextFile file;
      OpenForReading(file, "in.txt");
      std::vector<std::string> lines;
      while (!AtEndOfFile(file)) {
        std::string line;
        std::size_t before = 0;
        // ReadLinePart appends to the line and returns false until the line is complete, so the
        // growth since the last call is what must stay within the part size.
        while (!ReadLinePart(file, line, part)) {
          ASSERT_EQ(line.size() - before <= part, true);
          before = line.size();
        }
        SkipLine(file);
        lines.push_back(line);
      }
      EXPECT_EQ(lines, expected) << part;
      EXPECT_EQ(file.loneCarriageReturns(), c.loneCrs) << part;
      EXPECT_EQ(file.firstLoneCarriageReturnLine(), c.firstLoneCrLine) << part;
      EXPECT_EQ(file.firstCutLine(), c.cutLine) << part;
      CloseTextFile(file);
    }
    ASSERT_EQ(PendingError(), 0);
  }
}

TEST_F(TextFileTest, LinesEndAtLfWithOrWithoutCr) {
  struct Case {
    const char* content;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nbb\r\n\r\nlast", {"a", "bb", "", "last"}},
      {"a\nbb\n\nlast", {"a", "bb", "", "last"}},
      {"a\r\n", {"a"}},          // a final line end ends the input
      {"a\r\n\r\n", {"a", ""}},  // an empty last line does not
      {"", {}},
      {"\n", {""}},
      {"x\ry\r\r\nz", {"xy", "z"}},  // a CR without LF is left out as well
      {"tab\there\x01\r\n", {"tab\there\x01"}},
      {"\xE8\xA0\xFF\r\n", {"\xE8\xA0\xFF"}},  // bytes pass unchanged
  };
  for (const Case& c : cases) {
    Spit("in.txt", c.content);
    TextFile file;
    OpenForReading(file, "in.txt");
    ASSERT_EQ(PendingError(), 0);
    EXPECT_EQ(ReadAllLines(file), c.lines) << c.content;
    CloseTextFile(file);
    EXPECT_EQ(PendingError(), 0);
  }
}

TEST_F(TextFileTest, ByteTwentySixEndsTheInput) {
  // The literal is split because the "a" of "after" is a hex digit and would be taken into the
  // escape.
  Spit("in.txt", std::string("one\r\n\x1A"
                             "after\r\nmore\r\n"));
  TextFile file;
  OpenForReading(file, "in.txt");
  std::string line;
  ReadRestOfLine(file, line);
  SkipLine(file);
  EXPECT_EQ(line, "one");
  // Every read but ReadRestOfLine stops before it and leaves it in place.
  EXPECT_TRUE(AtEndOfFile(file));
  // Asking for a number at the end of the input gives 0 and sets no error; the answer read below
  // gives the byte 26 itself.
  EXPECT_EQ(ReadReal(file), 0.0L);
  EXPECT_EQ(ReadAnswerChar(file), 26);
  SkipLine(file);
  EXPECT_TRUE(AtEndOfFile(file));
  EXPECT_EQ(PendingError(), 0);
  // ReadRestOfLine passes over it.
  ReadRestOfLine(file, line);
  EXPECT_EQ(line, "");
  EXPECT_FALSE(AtEndOfFile(file));
  ReadRestOfLine(file, line);
  EXPECT_EQ(line, "after");
  CloseTextFile(file);

  // With the byte 26 inside a line, one line takes two reads: the first ends at the byte and
  // passes it, the second starts at "cd" with no SkipLine between them.
  Spit("in.txt", std::string("ab\x1A"
                             "cd\r\nef\r\n"));
  OpenForReading(file, "in.txt");
  ReadRestOfLine(file, line);
  EXPECT_EQ(line, "ab");
  ReadRestOfLine(file, line);
  EXPECT_EQ(line, "cd");
  SkipLine(file);
  EXPECT_EQ(ReadAllLines(file), std::vector<std::string>{"ef"});
  CloseTextFile(file);
  // SkipLine drops the bytes before it and stops.
  OpenForReading(file, "in.txt");
  SkipLine(file);
  EXPECT_TRUE(AtEndOfFile(file));
  ReadRestOfLine(file, line);
  EXPECT_EQ(line, "");
  ReadRestOfLine(file, line);
  EXPECT_EQ(line, "cd");
  CloseTextFile(file);
  EXPECT_EQ(PendingError(), 0);
}

TEST_F(TextFileTest, ReadRealSkipsBlankLinesAndLeavesTheRestOfTheLine) {
  // The byte 1 after -1.5e1 ends the number as a blank would. The 7 stands behind the byte 26, so
  // the last ReadReal gives 0 and not 7.
  Spit("in.txt",
       "\r\n\r\n 30 gradi\r\n\t-1.5e1\x01\n.5\x1A"
       "7\r\n");
  TextFile file;
  OpenForReading(file, "in.txt");
  EXPECT_EQ(ReadReal(file), 30.0L);
  std::string rest;
  ReadRestOfLine(file, rest);
  EXPECT_EQ(rest, " gradi");
  SkipLine(file);
  EXPECT_EQ(ReadReal(file), -15.0L);
  SkipLine(file);
  EXPECT_EQ(ReadReal(file), 0.5L);  // the byte 26 ends the token and the input
  EXPECT_TRUE(AtEndOfFile(file));
  EXPECT_EQ(ReadReal(file), 0.0L);
  EXPECT_EQ(PendingError(), 0);
  CloseTextFile(file);
}

TEST_F(TextFileTest, UnreadableNumberSetsErrorAndKeepsTheFirst) {
  struct Case {
    const char* content;
    const char* restOfLine;  // after the token
  };
  // The whole token is consumed even where its start is readable: "12a" leaves nothing behind and
  // "30,5 x" leaves " x". An exponent too large for the type, 1e99999, counts as unreadable too.
  const Case cases[] = {
      {"30,5 x\r\n", " x"}, {"12a\r\n", ""}, {"+\r\n", ""}, {"1e\r\n", ""}, {"1e99999 y\n", " y"},
  };
  for (const Case& c : cases) {
    ClearPendingError();
    Spit("in.txt", std::string(c.content) + "40\r\n");
    TextFile file;
    OpenForReading(file, "in.txt");
    ReadReal(file);
    EXPECT_EQ(PendingError(), kErrorInvalidNumber) << c.content;
    EXPECT_EQ(PendingOperation(), IoOperation::kReadNumber);
    std::string rest;
    ReadRestOfLine(file, rest);
    EXPECT_EQ(rest, c.restOfLine);
    // Operations after a failure still run; the first failure stays.
    SkipLine(file);
    EXPECT_EQ(ReadReal(file), 40.0L);
    CloseTextFile(file);
    // Closing a closed file is an error of its own, kErrorFileNotOpen, but the invalid number came
    // first and stays pending.
    CloseTextFile(file);
    EXPECT_EQ(PendingError(), kErrorInvalidNumber);
  }
}

TEST_F(TextFileTest, ReadAnswerCharLeavesTheLineEndOfAnEmptyLine) {
  struct Case {
    const char* content;
    char answer;
    const char* nextLine;  // after the SkipLine that follows
  };
  // The answer is one byte and blanks are not skipped. On an empty line the line end is returned
  // but not consumed: for "\nnext\n" the SkipLine that follows takes that LF and the next read
  // gives "next". Had it been consumed, SkipLine would have dropped "next" instead.
  const Case cases[] = {
      {"N\r\nnext\r\n", 'N', "next"},
      {"no\nnext\n", 'n', "next"},
      {" N\r\nnext", ' ', "next"},
      {"\r\nnext\r\n", '\r', "next"},
      {"\nnext\n", '\n', "next"},
      {"", 26, ""},
      {"\x1A"
       "x\r\n",
       26, ""},
  };
  for (const Case& c : cases) {
    Spit("in.txt", c.content);
    TextFile file;
    OpenForReading(file, "in.txt");
    EXPECT_EQ(ReadAnswerChar(file), c.answer) << c.content;
    SkipLine(file);
    std::string line;
    ReadRestOfLine(file, line);
    EXPECT_EQ(line, c.nextLine) << c.content;
    CloseTextFile(file);
  }
  EXPECT_EQ(PendingError(), 0);
}

TEST_F(TextFileTest, LinesAndTokensOfAnyLengthCrossTheReadAhead) {
  std::string longLine;
  // A CR goes in after the first letter and then after every 100000 more; being lone, they are
  // left out of the line read, so the expected text drops them.
  for (int i = 0; longLine.size() < 16'000'000; ++i) {
    longLine += static_cast<char>('a' + i % 26);
    if (i % 100000 == 0) longLine += '\r';
  }
  std::string expected = longLine;
  expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
  // A token of a million digits is read whole, so "...01e1000000" is 1.
  const std::string token = "0." + std::string(1000000, '0') + "1e1000001";
  Spit("in.txt", longLine + "\r\n" + token + " rest\r\nend");
  TextFile file;
  OpenForReading(file, "in.txt");
  std::string line;
  ReadRestOfLine(file, line);
  SkipLine(file);
  // EXPECT_TRUE keeps a failure from printing two strings of 16 million bytes.
  EXPECT_TRUE(line == expected) << line.size() << " bytes instead of " << expected.size();
  EXPECT_EQ(ReadReal(file), 1.0L);
  ReadRestOfLine(file, line);
  EXPECT_EQ(line, " rest");
  SkipLine(file);
  SkipLine(file);
  EXPECT_TRUE(AtEndOfFile(file));
  CloseTextFile(file);
  EXPECT_EQ(PendingError(), 0);
}

// ----- Writing

TEST_F(TextFileTest, WritesBytesAsTheyAreWithCrLf) {
  TextFile file;
  CreateForWriting(file, "out.txt");
  WriteStr(file, "x =");
  WriteFixed(file, 45.0L, 12, 3);
  WriteInt(file, 10, 3);
  WriteLineEnd(file);
  WriteLineEnd(file);
  // An LF inside a string is written as it is; only WriteLineEnd produces CR LF.
  WriteStr(file, "\xE8\n");
  FlushOutput(file);  // nothing on a disk file
  // Fewer than 128 bytes have been written, so all of them are still held in memory.
  EXPECT_EQ(Slurp("out.txt"), "");
  CloseTextFile(file);
  EXPECT_EQ(PendingError(), 0);
  EXPECT_EQ(Slurp("out.txt"), "x =      45.000 10\r\n\r\n\xE8\n");
}

TEST_F(TextFileTest, OutputReachesTheDiskInBlocksOf128) {
  const std::string text(1000, 'z');
  for (const std::size_t capacity : {std::size_t{128}, std::size_t{1000}, std::size_t{65536}}) {
    TextFile file;
    file.SetOutputCapacity(capacity);
    CreateForWriting(file, "out.txt");
    WriteStr(file, std::string_view(text).substr(0, 127));
    EXPECT_EQ(Slurp("out.txt").size(), 0u);
    WriteStr(file, std::string_view(text).substr(0, 1));
    // The buffer works in whole blocks of 128: a capacity of 1000 gives 7 * 128 = 896. After 1128
    // bytes the disk then has 1024 for capacity 128, 896 for 1000 and nothing for 65536; closing
    // writes the rest.
    const std::size_t block = capacity / 128 * 128;
    EXPECT_EQ(Slurp("out.txt").size(), block == 128 ? 128u : 0u) << capacity;
    WriteStr(file, text);
    EXPECT_EQ(Slurp("out.txt").size(), 1128 / block * block) << capacity;
    CloseTextFile(file);
    EXPECT_EQ(Slurp("out.txt"), std::string(1128, 'z'));
  }
  EXPECT_EQ(PendingError(), 0);
}

TEST_F(TextFileTest, CreatingEmptiesAnExistingFile) {
  Spit("out.txt", std::string(5000, 'o'));
  TextFile file;
  CreateForWriting(file, "out.txt");
  // The old content goes when the file is created, before a byte is written.
  EXPECT_EQ(Slurp("out.txt"), "");
  WriteStr(file, "new");
  CloseTextFile(file);
  EXPECT_EQ(Slurp("out.txt"), "new");
  // The same variable serves again, now for reading.
  OpenForReading(file, "out.txt");
  std::string line;
  ReadRestOfLine(file, line);
  EXPECT_EQ(line, "new");
  CloseTextFile(file);
  EXPECT_EQ(PendingError(), 0);
}

// ----- Failures

int OpenError(const std::string& name, bool forWriting) {
  ClearPendingError();
  TextFile file;
  if (forWriting) {
    CreateForWriting(file, name);
  } else {
    OpenForReading(file, name);
  }
  // Taken before the file is closed, so that an error of closing cannot pass for one of opening.
  const int error = PendingError();
  if (file.mode() != TextFile::Mode::kClosed) CloseTextFile(file);
  ClearPendingError();
  return error;
}

TEST_F(TextFileTest, OpenFailuresGiveTheProgramsErrorNumbers) {
  Spit("file.txt", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(symlink("missing/x", "dangling"), 0);
  struct Case {
    const char* name;
    bool forWriting;
    int error;
  };
  // The system reports a missing file and a missing folder with the same number, ENOENT; here they
  // must come out as two different errors. A name that uses a plain file as a folder counts as a
  // missing path, and so does creating through a link whose target folder is missing.
  const Case cases[] = {
      {"missing.txt", false, kErrorFileNotFound},
      {"missing/x.txt", false, kErrorPathNotFound},
      {"missing/x.txt", true, kErrorPathNotFound},
      {"file.txt/x.txt", false, kErrorPathNotFound},
      {"file.txt/x.txt", true, kErrorPathNotFound},
      {"dangling", true, kErrorPathNotFound},
      {"folder", false, kErrorAccessDenied},
      {"folder", true, kErrorAccessDenied},
      {"folder/", true, kErrorAccessDenied},
      {"fifo", true, ENXIO},  // nobody reads it: refused at once, not awaited
      {"file.txt", false, 0},
      {"fifo", false, 0},  // nobody writes it: it reads as empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenError(c.name, c.forWriting), c.error)
        << c.name << (c.forWriting ? " for writing" : " for reading");
  }
  TextFile file;
  OpenForReading(file, "fifo");
  EXPECT_TRUE(AtEndOfFile(file));
  CloseTextFile(file);
  EXPECT_EQ(PendingError(), 0);
}

TEST_F(TextFileTest, NamesNoFileCanHaveAreRefusedWithoutTouchingTheDisk) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  // 259 bytes is the longest name kept, and it works.
  const std::string longest = "sub/" + std::string(255, 'n');
  ASSERT_EQ(longest.size(), 259u);
  EXPECT_EQ(OpenError(longest, true), 0);
  EXPECT_TRUE(Exists(longest));
  EXPECT_EQ(OpenError(longest, false), 0);
  // One byte more, even where the folder would take it.
  const std::string tooLong = "sub/./" + std::string(254, 'n');
  EXPECT_EQ(OpenError(tooLong, true), ENAMETOOLONG);
  EXPECT_EQ(OpenError(tooLong, false), ENAMETOOLONG);
  EXPECT_FALSE(Exists(tooLong));

  // The length is given because the constructor would otherwise stop at the zero byte. A system
  // call stops there too and would see only "a", so the test checks first that "a" is not created
  // and then that an existing "a" is not opened.
  const std::string withNul("a\0b", 3);
  EXPECT_EQ(OpenError(withNul, true), EINVAL);
  EXPECT_FALSE(Exists("a"));
  Spit("a", "x");
  EXPECT_EQ(OpenError(withNul, false), EINVAL);
}

TEST_F(TextFileTest, AccessDeniedIsError5) {
  Spit("secret.txt", "x");
  ASSERT_EQ(chmod("secret.txt", 0), 0);
  ASSERT_EQ(mkdir("locked", 0555), 0);
  // As root every access is allowed: ask as an ordinary user, in a child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group must go first, since an ordinary user may no longer change it. Code 100 tells the
    // parent that the switch was refused and the test has to be skipped.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    const int reading = OpenError("secret.txt", false);
    const int writing = OpenError("locked/new.txt", true);
    const int overwriting = OpenError("secret.txt", true);
    _exit(reading == kErrorAccessDenied && writing == kErrorAccessDenied &&
                  overwriting == kErrorAccessDenied
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(Exists("locked/new.txt"));
}

TEST_F(TextFileTest, TheFileBeingReadIsNeverCreatedForWriting) {
  const std::string content = "0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  Spit("in.dxf", content);
  ASSERT_EQ(symlink("in.dxf", "link.dxf"), 0);
  ASSERT_EQ(link("in.dxf", "hard.dxf"), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  TextFile in;
  OpenForReading(in, "in.dxf");
  std::string line;
  ReadRestOfLine(in, line);
  // All five names lead to the same file, through a relative path, a symbolic link, a hard link
  // and a detour by another folder, so comparing names would not be enough to recognise it.
  for (const char* name : {"in.dxf", "./in.dxf", "link.dxf", "hard.dxf", "sub/../in.dxf"}) {
    ClearPendingError();
    TextFile out;
    CreateForWriting(out, name);
    EXPECT_EQ(PendingError(), kErrorSharingViolation) << name;
    EXPECT_EQ(PendingOperation(), IoOperation::kCreateForWriting);
    EXPECT_EQ(out.mode(), TextFile::Mode::kClosed);
    // Creating would have emptied the file, so the content shows that the refusal came before any
    // truncation.
    EXPECT_EQ(Slurp("in.dxf"), content) << name;
  }
  ClearPendingError();
  // The input reads on as if nothing had happened.
  SkipLine(in);
  ReadRestOfLine(in, line);
  EXPECT_EQ(line, "SECTION");
  CloseTextFile(in);
  // Once closed it may be written.
  TextFile out;
  // hard.dxf and in.dxf are one file, so creating the first must empty the second, which the last
  // check reads.
  CreateForWriting(out, "hard.dxf");
  CloseTextFile(out);
  EXPECT_EQ(PendingError(), 0);
  EXPECT_EQ(Slurp("in.dxf"), "");
}

TEST_F(TextFileTest, WriteFailuresSetTheSystemsErrorNumber) {
  TextFile file;
  // This Linux device opens like a normal file but fails each write with ENOSPC.
  CreateForWriting(file, "/dev/full");
  ASSERT_EQ(PendingError(), 0);
  WriteStr(file, std::string(100, 'x'));
  EXPECT_EQ(PendingError(), 0);  // still held
  // Now 200 bytes have been given, more than one block of 128, so the first real write takes place
  // and fails.
  WriteStr(file, std::string(100, 'x'));
  EXPECT_EQ(PendingError(), ENOSPC);
  EXPECT_EQ(PendingOperation(), IoOperation::kWrite);
  CloseTextFile(file);
  EXPECT_EQ(file.mode(), TextFile::Mode::kClosed);

  // What is still held fails when the file is closed.
  ClearPendingError();
  CreateForWriting(file, "/dev/full");
  WriteStr(file, "short");
  WriteLineEnd(file);
  EXPECT_EQ(PendingError(), 0);
  CloseTextFile(file);
  EXPECT_EQ(PendingError(), ENOSPC);
  EXPECT_EQ(PendingOperation(), IoOperation::kClose);
}

TEST_F(TextFileTest, FilesUsedOutsideTheirModeFail) {
  TextFile closed;
  ReadReal(closed);
  EXPECT_EQ(PendingError(), kErrorFileNotOpen);
  ClearPendingError();
  WriteStr(closed, "x");
  EXPECT_EQ(PendingError(), kErrorFileNotOpen);
  ClearPendingError();
  CloseTextFile(closed);
  EXPECT_EQ(PendingError(), kErrorFileNotOpen);
  ClearPendingError();

  TextFile out;
  CreateForWriting(out, "out.txt");
  // The answer is true despite the error, so a loop that reads until the end stops instead of
  // running on.
  EXPECT_TRUE(AtEndOfFile(out));
  EXPECT_EQ(PendingError(), kErrorNotOpenForInput);
  ClearPendingError();
  TextFile in;
  // The file is still open for writing here. The first error stays pending, so finding
  // kErrorNotOpenForOutput below also shows that this open raised none.
  OpenForReading(in, "out.txt");
  WriteLineEnd(in);
  EXPECT_EQ(PendingError(), kErrorNotOpenForOutput);
  CloseTextFile(in);
  CloseTextFile(out);
}

// ----- Console and run-time errors, in child processes

enum class Stdout { kPipe, kFile, kTerminal };

struct ChildRun {
  // It also stays -1, with no output, when RunChild cannot set up the pipe or the terminal.
  int exitCode = -1;  // -1: killed by a signal
  std::string output;
};

// Runs body in a child whose standard output is of the given kind and whose
// standard input is the given text; gives its exit code and output bytes.
ChildRun RunChild(Stdout kind, const std::string& input, const std::function<void()>& body) {
  // The input is a real file and not a pipe, which lets
  // InputReadThroughTheConsoleIsNotCreatedForWriting try to create that same file.
  Spit("stdin.txt", input);
  int pipeEnds[2] = {-1, -1};
  int master = -1;
  int slave = -1;
  if (kind == Stdout::kPipe && pipe(pipeEnds) != 0) return {};
  if (kind == Stdout::kTerminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);  // bytes as written, no CR added before LF
    tcsetattr(slave, TCSANOW, &raw);
  }
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("stdin.txt", O_RDONLY);
    dup2(in, 0);
    if (kind == Stdout::kPipe) dup2(pipeEnds[1], 1);
    if (kind == Stdout::kFile) dup2(open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    if (kind == Stdout::kTerminal) dup2(slave, 1);
    // Comes after the descriptors are replaced, so that the console works on the new ones. The
    // pending error is cleared next because the child inherits the parent's.
    RebindConsole();
    ClearPendingError();
    body();
    _exit(0);  // what is still held is lost, as at any abrupt end
  }
  ChildRun run;
  if (kind == Stdout::kPipe) {
    // While the parent held its own writing end, read would not report the end of the pipe and the
    // loop would wait for ever.
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t n = 0;
    // The pipe is emptied before waitpid; a child with more to write than the pipe holds would
    // otherwise block while the parent waited for it to end.
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
      run.output.append(buffer, n);
    close(pipeEnds[0]);
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (kind == Stdout::kFile) run.output = Slurp("stdout.txt");
  if (kind == Stdout::kTerminal) {
    // The parent keeps the slave open, so the master holds whatever reached it.
    pollfd ready{master, POLLIN, 0};
    char buffer[4096];
    // With the slave open, read would block rather than report an end, so 50 milliseconds without
    // data ends the loop. Reading starts only after the child has ended, so a body run on a
    // terminal must write no more than the terminal can hold.
    while (poll(&ready, 1, 50) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      run.output.append(buffer, n);
    }
    close(slave);
    close(master);
  }
  return run;
}

TEST_F(TextFileTest, RunTimeErrorWritesTheMessageAndEndsWithTheCode) {
  struct Case {
    int code;
    IoOperation operation;
    const char* message;
    int exitCode;
  };
  // The code is cut to one byte, in the message and as exit code alike: 300 - 256 = 44. The eight
  // hex digits are the value of the operation itself, as the last case shows with a value of its
  // own.
  const Case cases[] = {
      {2, IoOperation::kOpenForReading, "Runtime error   2 at 00401010\r\n", 2},
      {106, IoOperation::kReadNumber, "Runtime error 106 at 00401050\r\n", 106},
      {28, IoOperation::kWrite, "Runtime error  28 at 00401060\r\n", 28},
      {300, IoOperation::kNone, "Runtime error  44 at 00000000\r\n", 44},
      {32, static_cast<IoOperation>(0xABCDEF12u), "Runtime error  32 at ABCDEF12\r\n", 32},
  };
  for (const Case& c : cases) {
    const ChildRun run =
        RunChild(Stdout::kPipe, "", [&] { EndWithRunTimeError(c.code, c.operation); });
    EXPECT_EQ(run.output, c.message);
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

TEST_F(TextFileTest, CheckIoEndsTheRunOnlyWithAnErrorPending) {
  ChildRun run = RunChild(Stdout::kPipe, "", [] {
    // Nothing is pending yet, so this call returns. After the failed open the text is still
    // accepted but held, being shorter than a block, and it follows the message.
    CheckIo();
    TextFile file;
    OpenForReading(file, "missing.txt");
    WriteStr(ConsoleOut(), "still runs ");
    CheckIo();
  });
  EXPECT_EQ(run.output, "Runtime error   2 at 00401010\r\nstill runs ");
  EXPECT_EQ(run.exitCode, 2);

  run = RunChild(Stdout::kPipe, "30,5\r\n", [] {
    ReadReal(ConsoleIn());
    SkipLine(ConsoleIn());
    CheckIo();
  });
  EXPECT_EQ(run.output, "Runtime error 106 at 00401050\r\n");
  EXPECT_EQ(run.exitCode, 106);
}

// What the observer is told, on the standard output after the message.
void TellError(const RunTimeError& error) {
  // The text goes straight to the descriptor, past the console's buffer, so it lands right behind
  // the message. File name and unread text may be empty, which leaves two or three spaces in a
  // row.
  const std::string told = "[" + std::to_string(error.code) + " " + error.fileName + " " +
                           error.unreadText + " " + std::to_string(error.lineNumber) + "]";
  ::write(STDOUT_FILENO, told.data(), told.size());
}

TEST_F(TextFileTest, TheObserverIsToldOnceWhatEndedTheRun) {
  struct Case {
    const char* name;
    std::string input;
    std::function<void()> body;
    std::string output;
  };
  const Case cases[] = {
      {"a file that cannot be opened", "",
       [] {
         TextFile file;
         OpenForReading(file, "missing.txt");
         CheckIo();
       },
       "Runtime error   2 at 00401010\r\n[2 missing.txt  0]"},
      {"a number of the console on its third line", "1\n\n  30,5 gradi\n",
       [] {
         ReadReal(ConsoleIn());
         SkipLine(ConsoleIn());
         ReadReal(ConsoleIn());
         CheckIo();
       },
       "Runtime error 106 at 00401050\r\n[106  30,5 3]"},
      {"a number of a file", "",
       [] {
         Spit("values.txt", "7\r\n1e5x\r\n");
         TextFile file;
         OpenForReading(file, "values.txt");
         ReadReal(file);
         SkipLine(file);
         ReadReal(file);
         CheckIo();
       },
       "Runtime error 106 at 00401050\r\n[106 values.txt 1e5x 2]"},
      {"an error ended without being pending", "",
       [] { EndWithRunTimeError(5, IoOperation::kCreateForWriting); },
       "Runtime error   5 at 00401020\r\n[5   0]"},
  };
  for (const Case& c : cases) {
    const ChildRun run = RunChild(Stdout::kPipe, c.input, [&] {
      // Set in the child, so the parent and the later children stay without an observer; the run
      // after the loop relies on that.
      SetRunTimeErrorObserver(TellError);
      c.body();
    });
    EXPECT_EQ(run.output, c.output) << c.name;
  }
  // Without an observer the message alone.
  const ChildRun plain = RunChild(Stdout::kPipe, "", [] {
    TextFile file;
    OpenForReading(file, "missing.txt");
    CheckIo();
  });
  EXPECT_EQ(plain.output, "Runtime error   2 at 00401010\r\n");
}

// Text still held for a pipe or a file comes after the message; a terminal
// shows it first.
TEST_F(TextFileTest, ConsoleTextHeldAtARunTimeErrorIsWrittenOut) {
  // Writes 30 * 6 + 7 = 187 bytes. On a pipe or in a file, one block of 128 goes out before the
  // error, then comes the message, then the 59 bytes still held.
  const auto body = [] {
    for (int i = 0; i < 30; ++i) {
      WriteStr(ConsoleOut(), "line");
      WriteLineEnd(ConsoleOut());
    }
    WriteStr(ConsoleOut(), "Prompt ");
    EndWithRunTimeError(5, IoOperation::kCreateForWriting);
  };
  std::string lines;
  for (int i = 0; i < 30; ++i)
    lines += "line\r\n";
  const std::string text = lines + "Prompt ";
  const std::string message = "Runtime error   5 at 00401020\r\n";
  for (const Stdout kind : {Stdout::kPipe, Stdout::kFile}) {
    const ChildRun run = RunChild(kind, "", body);
    EXPECT_EQ(run.output, text.substr(0, 128) + message + text.substr(128));
    EXPECT_EQ(run.exitCode, 5);
  }
  const ChildRun run = RunChild(Stdout::kTerminal, "", body);
  EXPECT_EQ(run.output, text + message);
  EXPECT_EQ(run.exitCode, 5);
}

// On a terminal each line end and each flush write out at once; elsewhere
// only full blocks and the end of the run do.
TEST_F(TextFileTest, ConsoleOutputIsBufferedLikeAFileExceptOnATerminal) {
  // "held" never appears in the first checks, because RunChild ends the child without writing out
  // the buffer. The output therefore shows just what had been written by then.
  const auto lineEnd = [] {
    WriteStr(ConsoleOut(), "line");
    WriteLineEnd(ConsoleOut());
    WriteStr(ConsoleOut(), "held");
  };
  const auto flush = [] {
    WriteStr(ConsoleOut(), "prompt ");
    FlushOutput(ConsoleOut());
    WriteStr(ConsoleOut(), "held");
  };
  EXPECT_EQ(RunChild(Stdout::kTerminal, "", lineEnd).output, "line\r\n");
  EXPECT_EQ(RunChild(Stdout::kTerminal, "", flush).output, "prompt ");
  for (const Stdout kind : {Stdout::kPipe, Stdout::kFile}) {
    EXPECT_EQ(RunChild(kind, "", lineEnd).output, "");
    EXPECT_EQ(RunChild(kind, "", flush).output, "");
  }
  // CloseConsole writes out what is held but leaves the console usable, so later text is accepted
  // and goes out with the second call.
  const ChildRun closed = RunChild(Stdout::kPipe, "", [&] {
    lineEnd();
    CloseConsole();
    WriteStr(ConsoleOut(), " and after");
    CloseConsole();
  });
  EXPECT_EQ(closed.output, "line\r\nheld and after");
}

// A console nobody reads any more is a write failure like any other.
TEST_F(TextFileTest, ClosedPipeOnTheConsoleIsAnError) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);  // before the child exists, so that nobody can ever read
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default the signal would kill the child at the write; ignored, it lets the write fail
    // with EPIPE, which CheckIo turns into the exit code.
    std::signal(SIGPIPE, SIG_IGN);
    dup2(ends[1], 1);
    RebindConsole();
    ClearPendingError();
    // 200 bytes exceed a block, so the write happens here and not only when the run ends.
    WriteStr(ConsoleOut(), std::string(200, 'x'));
    CheckIo();
    _exit(0);
  }
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EPIPE);
}

TEST_F(TextFileTest, EmptyNamesBindToTheConsole) {
  // A file with an empty name shares the console's position and buffer: the line read through in
  // and the number read through ConsoleIn follow each other, and the pieces written through out
  // and ConsoleOut come out in the order of the calls.
  const ChildRun run = RunChild(Stdout::kPipe, "first\r\n42 x\r\nthird\r\n", [] {
    TextFile in;
    OpenForReading(in, "");
    std::string line;
    ReadRestOfLine(in, line);
    SkipLine(in);
    const long double value = ReadReal(ConsoleIn());
    SkipLine(ConsoleIn());
    CloseTextFile(in);  // closes nothing: the console reads on

    TextFile out;
    CreateForWriting(out, "");
    WriteStr(ConsoleOut(), "[");
    WriteStr(out, line);
    WriteFixed(out, value, 5, 1);
    WriteStr(ConsoleOut(), "]");
    CloseTextFile(out);  // writes out nothing either
    ReadRestOfLine(ConsoleIn(), line);
    WriteStr(ConsoleOut(), line);
    // Needed because RunChild's own ending would lose the short text still held.
    CloseConsole();
  });
  EXPECT_EQ(run.output, "[first 42.0]third");
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(TextFileTest, InputReadThroughTheConsoleIsNotCreatedForWriting) {
  const ChildRun run = RunChild(Stdout::kPipe, "answers\r\n", [] {
    TextFile out;
    CreateForWriting(out, "stdin.txt");
    CheckIo();
  });
  EXPECT_EQ(run.output, "Runtime error  32 at 00401020\r\n");
  EXPECT_EQ(Slurp("stdin.txt"), "answers\r\n");
}

// At a run-time error each file open for writing keeps exactly the blocks of
// 128 bytes it had handed over, whatever its buffer.
TEST_F(TextFileTest, DiskFilesKeepTheirWholeBlocksAtARunTimeError) {
  // The running numbers make the blocks differ, so a block lost, repeated or out of place would
  // show.
  std::string text;
  for (int i = 0; text.size() < 3000; ++i)
    text += std::to_string(i) + ",";
  const ChildRun run = RunChild(Stdout::kPipe, "", [&] {
    static TextFile small;
    static TextFile big;
    static TextFile shortFile;
    static TextFile closed;
    // With this buffer the 2500 bytes given to big are all still in memory when the error comes.
    // 19 blocks, 2432 bytes, must be written then and the last 68 dropped, as if the buffer had
    // been a single block.
    big.SetOutputCapacity(65536);
    CreateForWriting(small, "small.txt");
    CreateForWriting(big, "big.txt");
    CreateForWriting(shortFile, "short.txt");
    CreateForWriting(closed, "closed.txt");
    WriteStr(small, std::string_view(text).substr(0, 300));
    WriteStr(big, std::string_view(text).substr(0, 1000));
    WriteStr(big, std::string_view(text).substr(1000, 1500));
    WriteStr(shortFile, std::string_view(text).substr(0, 100));
    WriteStr(closed, std::string_view(text).substr(0, 200));
    CloseTextFile(closed);
    // The console input is empty, so this gives 0 without an error; the error that ends the run is
    // set by hand in the next statement.
    ReadReal(ConsoleIn());
    SetPendingError(kErrorInvalidNumber, IoOperation::kReadNumber);
    CheckIo();
  });
  EXPECT_EQ(run.exitCode, kErrorInvalidNumber);
  EXPECT_EQ(run.output, "Runtime error 106 at 00401050\r\n");
  EXPECT_EQ(Slurp("small.txt"), text.substr(0, 256));
  EXPECT_EQ(Slurp("big.txt"), text.substr(0, 2432));
  EXPECT_EQ(Slurp("short.txt"), "");
  EXPECT_EQ(Slurp("closed.txt"), text.substr(0, 200));
}

}  // namespace
}  // namespace sarvin
