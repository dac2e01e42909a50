/*
 * Output files are replaced for real in a temporary folder, and the contents, permissions and
 * names left there are checked. The usual order is BeginReplacement, writes to the descriptor it
 * opened, then CommitReplacement to put the new file in place or AbandonReplacement to drop it.
 * Until the commit the bytes sit in a temporary beside the target, which the folder listing
 * reveals. Where a swap would be wrong or impossible, as with hard links, devices or a closed
 * folder, the target is written directly and the temporary name is empty.
 */
#include "textio/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "textio/text_file.h"

namespace sarvin {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so tests that
// care about existence also look at Listing.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates or empties the file. The stream closes on return, so the bytes are in the file before
// the next call looks at it.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// stat follows links, so a symbolic link gets the identity of its target. Device and inode are
// both needed, as inode numbers repeat across file systems.
platform::FileId IdOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The mask drops the file type bits that st_mode also holds, so the result can be compared with a
// plain mode such as 0640.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// platform::Write returns 0 or an error number, not a byte count. A failed assertion leaves only
// this helper; the test that called it goes on.
void Put(Replacement& r, const std::string& bytes) {
  ASSERT_EQ(platform::Write(r.fd, bytes.data(), bytes.size()), 0);
}

// Gives each test a folder of its own, so a listing contains nothing but what that test made.
class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a literal.
    char name[] = "/tmp/sarvin-replace-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    // Pending replacements are remembered for the whole process, so those of a test that stopped
    // halfway are cleared before the next test runs.
    AbandonAllReplacements();
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // The names in the folder, so that a left-over temporary shows.
  std::set<std::string> Listing() const {
    // A set, because readdir gives names in no fixed order. Names starting with a dot are kept,
    // apart from the two folder entries, as the temporaries start with one.
    std::set<std::string> names;
    DIR* dir = opendir(folder_.c_str());
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
    return names;
  }

  std::string folder_;
};

TEST_F(ReplaceFileTest, ANewFileAppearsOnlyOnceComplete) {
  Replacement r;
  ASSERT_EQ(BeginReplacement(Path("out.dxf"), {}, r), 0);
  Put(r, "first part ");
  // Written beside it, in the same folder, under a name of its own.
  EXPECT_EQ(Listing().count("out.dxf"), 0u);
  ASSERT_EQ(Listing().size(), 1u);
  // Being in the same folder also means being on the same file system, and a rename works only
  // within one.
  EXPECT_EQ(r.temporary.rfind(folder_ + "/.sarvin-", 0), 0u) << r.temporary;
  Put(r, "and the rest");
  ASSERT_EQ(CommitReplacement(r), 0);
  EXPECT_EQ(Slurp(Path("out.dxf")), "first part and the rest");
  EXPECT_EQ(Listing(), std::set<std::string>{"out.dxf"});
  // As a newly created file would have it.
  const mode_t mask = umask(0);
  // umask can be read only by setting it, so the old value goes back at once. With a mask of 022
  // the expected mode is 0666 less 022, which is 0644.
  umask(mask);
  EXPECT_EQ(ModeOf(Path("out.dxf")), 0666 & ~mask);
}

// The old text is longer than the new, so an overwrite without truncation would leave a tail. Mode
// 0640 differs from the 0644 a new file gets under a mask of 022, which makes a lost permission
// visible.
TEST_F(ReplaceFileTest, AnExistingFileIsReplacedWholeKeepingItsPermissions) {
  Spit(Path("out.dxf"), "old contents, longer than the new ones");
  ASSERT_EQ(chmod(Path("out.dxf").c_str(), 0640), 0);
  Replacement r;
  ASSERT_EQ(BeginReplacement(Path("out.dxf"), {}, r), 0);
  Put(r, "new");
  EXPECT_EQ(Slurp(Path("out.dxf")), "old contents, longer than the new ones");
  ASSERT_EQ(CommitReplacement(r), 0);
  EXPECT_EQ(Slurp(Path("out.dxf")), "new");
  EXPECT_EQ(ModeOf(Path("out.dxf")), 0640u);
}

// Covers both kinds of target: an existing file keeps its contents, and a new name does not appear
// at all.
TEST_F(ReplaceFileTest, AnAbandonedOutputLeavesNothingBehind) {
  Spit(Path("kept.dxf"), "kept");
  Replacement r;
  ASSERT_EQ(BeginReplacement(Path("kept.dxf"), {}, r), 0);
  Put(r, "half");
  AbandonReplacement(r);
  Replacement fresh;
  ASSERT_EQ(BeginReplacement(Path("new.dxf"), {}, fresh), 0);
  AbandonReplacement(fresh);
  EXPECT_EQ(Listing(), std::set<std::string>{"kept.dxf"});
  EXPECT_EQ(Slurp(Path("kept.dxf")), "kept");
}

// Two outputs are still open and one is committed when the sweep runs; the committed file must
// survive it.
TEST_F(ReplaceFileTest, ARunEndingAtOnceSweepsUpItsOutputs) {
  Replacement a, b;
  ASSERT_EQ(BeginReplacement(Path("a.dxf"), {}, a), 0);
  ASSERT_EQ(BeginReplacement(Path("b.dxf"), {}, b), 0);
  EXPECT_NE(a.temporary, b.temporary);
  Replacement done;
  ASSERT_EQ(BeginReplacement(Path("done.dxf"), {}, done), 0);
  ASSERT_EQ(CommitReplacement(done), 0);
  AbandonAllReplacements();
  EXPECT_EQ(Listing(), std::set<std::string>{"done.dxf"});
  // The sweep is judged by the names in the folder; the descriptors held in a and b are closed by
  // hand.
  close(a.fd);
  close(b.fd);
}

TEST_F(ReplaceFileTest, AnOutputThatIsAnInputIsRefusedUntouched) {
  Spit(Path("in.dxf"), "the input");
  Spit(Path("other"), "another input");
  ASSERT_EQ(symlink("in.dxf", Path("soft.dxf").c_str()), 0);
  ASSERT_EQ(link(Path("in.dxf").c_str(), Path("hard.dxf").c_str()), 0);
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
  // The matching identity is second, so the search has to go past the first input.
  const std::vector<platform::FileId> inputs = {IdOf(Path("other")), IdOf(Path("in.dxf"))};
  // Four spellings of one file: its name, a symbolic link, a hard link and a path through a
  // subfolder. Comparing names would miss three of them, so identity has to decide, and before
  // anything is emptied.
  for (const std::string& name :
       {Path("in.dxf"), Path("soft.dxf"), Path("hard.dxf"), Path("sub/../in.dxf")}) {
    Replacement r;
    EXPECT_EQ(BeginReplacement(name, inputs, r), kErrorSharingViolation) << name;
    EXPECT_EQ(r.fd, -1);
  }
  EXPECT_EQ(Slurp(Path("in.dxf")), "the input");
  EXPECT_EQ(Listing(), (std::set<std::string>{"in.dxf", "soft.dxf", "hard.dxf", "sub", "other"}));
}

TEST_F(ReplaceFileTest, ALinkKeepsPointingAtTheReplacedFile) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
  Spit(Path("sub/target.dxf"), "old");
  ASSERT_EQ(symlink("sub/target.dxf", Path("link.dxf").c_str()), 0);
  ASSERT_EQ(symlink("link.dxf", Path("link2.dxf").c_str()), 0);
  ASSERT_EQ(symlink("sub/missing.dxf", Path("dangling.dxf").c_str()), 0);
  Replacement r;
  // link2.dxf leads to link.dxf and that to sub/target.dxf, so the temporary belongs in sub.
  // Replacing link2.dxf itself would turn the link into a plain file and leave the target old.
  ASSERT_EQ(BeginReplacement(Path("link2.dxf"), {}, r), 0);
  EXPECT_EQ(r.temporary.rfind(Path("sub/.sarvin-"), 0), 0u) << r.temporary;
  Put(r, "new");
  ASSERT_EQ(CommitReplacement(r), 0);
  EXPECT_EQ(Slurp(Path("sub/target.dxf")), "new");
  struct stat info;
  // lstat looks at the link itself, where stat would follow it and report the target.
  ASSERT_EQ(lstat(Path("link.dxf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));

  Replacement d;
  // A link to a missing file is followed too, and the commit creates the file it names.
  ASSERT_EQ(BeginReplacement(Path("dangling.dxf"), {}, d), 0);
  Put(d, "created");
  ASSERT_EQ(CommitReplacement(d), 0);
  EXPECT_EQ(Slurp(Path("sub/missing.dxf")), "created");
}

TEST_F(ReplaceFileTest, RefusalsCarryTheProgramsNumbers) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0777), 0);
  ASSERT_EQ(symlink("loop.dxf", Path("loop.dxf").c_str()), 0);
  Spit(Path("plain"), "");
  struct Case {
    std::string name;
    int error;
  };
  // A file used as a folder counts as a missing path, and a folder used as a file as access
  // denied. 260 characters is one over the limit of 259. The name with a NUL has to be caught
  // before the system sees it, as a C string would end at "a" and a file of that name would
  // appear; the listing below would show it.
  const Case cases[] = {
      {Path("missing/out.dxf"), kErrorPathNotFound},
      {Path("plain/out.dxf"), kErrorPathNotFound},
      {Path("folder"), kErrorAccessDenied},
      {Path("folder/"), kErrorAccessDenied},
      {std::string(260, 'n'), ENAMETOOLONG},
      {Path(std::string("a\0b", 3)), EINVAL},
      {Path("loop.dxf"), ELOOP},
  };
  for (const Case& c : cases) {
    Replacement r;
    EXPECT_EQ(BeginReplacement(c.name, {}, r), c.error) << c.name;
    EXPECT_EQ(r.fd, -1);
  }
  EXPECT_EQ(Listing(), (std::set<std::string>{"folder", "loop.dxf", "plain"}));
}

TEST_F(ReplaceFileTest, PermissionsAreThoseOfWritingInPlace) {
  // mkdtemp makes the folder private to its owner, so it is opened up for the ordinary user of the
  // child process.
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  Spit(Path("readonly.dxf"), "mine");
  ASSERT_EQ(chmod(Path("readonly.dxf").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(Path("closed").c_str(), 0555), 0);
  Spit(Path("closed/open.dxf"), "writable, in a folder that is not");
  ASSERT_EQ(chmod(Path("closed/open.dxf").c_str(), 0666), 0);
  // As root every access is allowed: ask as an ordinary user, in a child.
  const bool root = geteuid() == 0;
  // Without root no fork is made and 0 sends this same process into the child's branch, where the
  // results are checked directly.
  const pid_t child = root ? fork() : 0;
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, as a process that has given up root can no longer change it. Status
    // 100 tells this failure apart from a wrong result.
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    Replacement r;
    // The folder would allow a swap of readonly.dxf, since renaming needs write permission on the
    // folder and not on the file, so the file's own permission has to be checked separately.
    const bool refused = BeginReplacement(Path("readonly.dxf"), {}, r) == kErrorAccessDenied &&
                         BeginReplacement(Path("closed/new.dxf"), {}, r) == kErrorAccessDenied;
    // A writable file in a folder that takes no new file is written in place,
    // emptied as it always was.
    Replacement inPlace;
    const bool written = BeginReplacement(Path("closed/open.dxf"), {}, inPlace) == 0 &&
                         inPlace.temporary.empty() && inPlace.fd >= 0 &&
                         write(inPlace.fd, "new", 3) == 3 && CommitReplacement(inPlace) == 0;
    // _exit ends the child without running the fixture's TearDown, which would delete the folder
    // while the parent still needs it. The outcome travels in the exit status alone.
    if (root) _exit(refused && written ? 0 : 1);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(written);
  } else {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(Slurp(Path("readonly.dxf")), "mine");
  EXPECT_EQ(Slurp(Path("closed/open.dxf")), "new");
  EXPECT_EQ(Listing(), (std::set<std::string>{"closed", "readonly.dxf"}));
}

// A swap would give two.dxf a new file and leave one.dxf with the old one, so the shared file
// itself is rewritten. It is emptied as soon as the replacement begins, which the other name shows
// before the first write.
TEST_F(ReplaceFileTest, AFileOfSeveralLinksIsWrittenInPlace) {
  Spit(Path("one.dxf"), "shared by two names");
  ASSERT_EQ(link(Path("one.dxf").c_str(), Path("two.dxf").c_str()), 0);
  Replacement r;
  ASSERT_EQ(BeginReplacement(Path("two.dxf"), {}, r), 0);
  EXPECT_TRUE(r.temporary.empty());
  EXPECT_EQ(Slurp(Path("one.dxf")), "");
  ASSERT_EQ(write(r.fd, "new", 3), 3);
  ASSERT_EQ(CommitReplacement(r), 0);
  EXPECT_EQ(Slurp(Path("one.dxf")), "new");
  EXPECT_EQ(Slurp(Path("two.dxf")), "new");
  EXPECT_EQ(Listing(), (std::set<std::string>{"one.dxf", "two.dxf"}));
}

TEST_F(ReplaceFileTest, ADeviceIsWrittenInPlace) {
  Replacement null;
  ASSERT_EQ(BeginReplacement("/dev/null", {}, null), 0);
  EXPECT_TRUE(null.temporary.empty());
  Put(null, "gone");
  EXPECT_EQ(CommitReplacement(null), 0);

  // /dev/full opens normally and refuses each write for lack of space, so the error appears at the
  // write and not at the beginning.
  Replacement full;
  ASSERT_EQ(BeginReplacement("/dev/full", {}, full), 0);
  EXPECT_EQ(platform::Write(full.fd, "x", 1), ENOSPC);
  AbandonReplacement(full);

  // A FIFO nobody reads fails at once, as the dialogue's outputs do.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
  Replacement fifo;
  // A blocking open would wait here for a reader and hang the test; ENXIO is what a non-blocking
  // open for writing gives when there is none.
  EXPECT_EQ(BeginReplacement(Path("fifo"), {}, fifo), ENXIO);
}

}  // namespace
}  // namespace sarvin
