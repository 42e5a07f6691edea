// File input of the tools that look at an output folder afterwards: a file read from start to end
// (while a worker may still be appending to it), whole small files, the entries of a folder; and
// their output: what a name to be written leads to, the rename that puts a finished file in place
// of an older one, and the plain write to a device or a FIFO. Paths are UTF-8. Every failure
// raises EInOutError with the operating system's code and the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileIO.h"

// A file open for reading, from its start. Writers and deleters are not locked out: a log that a
// worker holds open for appending can be read meanwhile.
class TFileReader {
 public:
  TFileReader() = default;
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;
  ~TFileReader();  // closes quietly if still open

  void Open(const std::string& fileName);
  // Reads up to size bytes into buffer; returns how many, 0 only at the end of the file.
  std::size_t Read(void* buffer, std::size_t size);
  // The file's size in bytes now.
  std::uint64_t Size() const;
  void Close();
  bool IsOpen() const;

 private:
  std::string FFileName;
#ifdef _WIN32
  void* FHandle = nullptr;
#else
  int FFd = -1;
#endif
};

// Reads a whole small file into buffer, or its first size bytes if it is longer; returns the
// number of bytes read, fewer than size only when the file ended. A caller that expects n bytes
// passes size n + 1 and so learns of a longer file too.
std::size_t ReadFileInto(const std::string& fileName, void* buffer, std::size_t size);

struct TFolderEntry {
  std::string Name;        // the name within the folder, UTF-8
  std::uint64_t Size = 0;  // in bytes; 0 for anything but a regular file
  bool IsRegular = false;  // a plain file (a link is followed); not a folder, device or pipe
  bool IsLink = false;     // a symbolic link (IsRegular and Size tell of what it leads to)
};

// The entries of a folder in the system's order, without "." and "..". Raises when the folder
// cannot be listed (it does not exist, it is a file, access is denied).
std::vector<TFolderEntry> ListFolder(const std::string& folder);

// Renames the file from to the name to, replacing a file of that name in one step, so that a
// reader of to sees either the old file or the new one, never a part. Both must be on the same
// volume.
void RenameOver(const std::string& from, const std::string& to);

// What a name that is about to be written leads to, its symbolic links followed.
enum class TWriteTargetKind {
  Missing,  // nothing yet: a new file can be made at Path
  Regular,  // a regular file at Path, which a rename can replace
  Folder,   // a folder (a link to one included): nothing can be written there
  Other,    // a device, a FIFO or a socket (on Windows also a symbolic link, which is not
            // followed here): no file to replace, only something to open and write to
};
struct TWriteTarget {
  TWriteTargetKind Kind = TWriteTargetKind::Missing;
  // Missing and Regular: the name at the end of the name's chain of links (the name itself when
  // it is no link), so that a file made beside Path lands in the same folder as the file it
  // replaces. Folder and Other: the name as given.
  std::string Path;
};
// Looks at name without opening it for writing, so that a FIFO does not hold it up. Raises when
// the system cannot tell (a folder on the way that cannot be searched, a loop of links).
TWriteTarget FindWriteTarget(const std::string& name);

// Writes bytes to a name that exists, as a shell's redirection (> name) does: opens it for
// writing, cut to nothing if it is a file, writes all bytes and closes it. Never creates,
// removes or renames anything. Opening a FIFO waits for a reader, as the shell's does.
void WriteThrough(const std::string& name, const void* data, std::size_t bytes);

// Removes a file; returns false if it could not be removed.
bool RemoveFile(const std::string& fileName);
