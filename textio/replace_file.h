#ifndef SARVIN_TEXTIO_REPLACE_FILE_H_
#define SARVIN_TEXTIO_REPLACE_FILE_H_

#include <string>
#include <vector>

#include "textio/platform.h"
#include "textio/text_file.h"

// An output that appears under its name only once it is complete: it is
// written to a new file beside the destination and renamed over it at the
// end, so that a failure leaves the destination as it was (or absent), never
// cut short. Errors are the program's numbers, as in textio/platform.h.
namespace sarvin {

struct Replacement {
  // Where the output goes: the given name, or the file its symbolic links
  // lead to, so that a link keeps pointing at the replaced file.
  std::string destination;
  // The file being written; empty when the destination is written in place:
  // a device or a FIFO, which cannot be renamed over and holds nothing to cut
  // short; an existing file of several hard links, which a new file would
  // take away from the others; an existing writable file in a folder that
  // takes no new file.
  std::string temporary;
  int fd = -1;
};

// Checks the destination, then creates the file to write. Refused:
// a destination that is one of inputs (by device and inode, whatever name,
// symbolic or hard link reaches it) with the sharing-violation error, before
// anything is created; a folder, or an existing file that may not be written,
// with access denied; a missing folder on the way; a name too long or holding
// a NUL byte. The new file has the permissions a newly created file gets, or
// those of the file it replaces.
int BeginReplacement(const std::string& name, const std::vector<platform::FileId>& inputs,
                     Replacement& replacement);

// Closes the file written and puts it in the destination's place. On a
// failure the destination is left as it was and the written file removed.
int CommitReplacement(Replacement& replacement);

// Closes and removes the file written; the destination is left as it was.
void AbandonReplacement(Replacement& replacement);

// Leaves the file written as it is, open, and no longer swept up by
// AbandonAllReplacements in this process: for a child process that does one
// of its parent's outputs and must not remove the others.
void ForgetReplacement(const Replacement& replacement);

// Whether two output names lead to the same file, existing or yet to be
// created: by name, through symbolic links, or as hard links of one file.
bool SameDestination(const std::string& one, const std::string& other);

// Removes the files of every replacement begun and not yet committed or
// abandoned, for a run that ends at once. Safe in a signal handler.
void AbandonAllReplacements();

// SIGINT, SIGTERM and SIGHUP remove the files of the replacements first, then
// end the run as they would have ended it.
void AbandonOnSignals();

// The file the output is written to: the temporary one, or the destination
// written in place.
inline const std::string& WrittenName(const Replacement& replacement) {
  return replacement.temporary.empty() ? replacement.destination : replacement.temporary;
}

// The name given to BeginReplacement for the file being written under
// another name (its temporary file, or the file its links lead to); any other
// name as it is. For the messages of a failure.
std::string GivenNameOf(const std::string& written);

// A text file written through a replacement: CreateReplacing begins it and
// creates file on what is to be written, CloseReplacing closes file and puts
// it in place. Their failures are pending as those of CreateForWriting and
// CloseTextFile are, naming name. An empty name is the console, written as
// it goes. alsoRead: files being read besides the open text files.
void CreateReplacing(TextFile& file, Replacement& replacement, const std::string& name,
                     const std::vector<platform::FileId>& alsoRead = {});
void CloseReplacing(TextFile& file, Replacement& replacement, const std::string& name);

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_REPLACE_FILE_H_
