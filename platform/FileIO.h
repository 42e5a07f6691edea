// File output of the program: the thread log (appended, locked against a second writer, every
// line handed to the operating system at once) and raw sample files (always new files, written
// in one go). Every failure raises EInOutError with the operating system's code and the file name.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

class EInOutError : public std::runtime_error {
 public:
  EInOutError(const std::string& action, const std::string& fileName, int errorCode);
  EInOutError(const std::string& action, const std::string& fileName, const std::string& reason);

  int ErrorCode;  // the operating system's code; 0 for an error of the file layer itself
  std::string FileName;
};

// An append-only text file held open for writing by one owner at a time: other processes may
// read it, but a second TLogFile on the same file, in this process or another, fails to open.
class TLogFile {
 public:
  TLogFile() = default;
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;
  ~TLogFile();  // closes quietly if still open

  // Opens the file at its end, creating it empty if it does not exist.
  void Open(const std::string& fileName);
  // Appends the text in one write; it is with the operating system when this returns.
  void Write(const std::string& text);
  // Closes and unlocks the file; raises if closing reports an error. Closed afterwards either way.
  void Close();
  bool IsOpen() const;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
#ifdef _WIN32
  void* FHandle = nullptr;
#else
  int FFd = -1;
#endif
};

enum class TCreateResult { Written, NameTaken };

// Creates fileName as a new file (never over an existing file, never through a link), writes
// bytes from data in one write and closes it. Returns NameTaken, touching nothing, when the name
// exists. Raises on any other failure; a file that was created but not completely written is
// removed, so that no truncated file is left behind.
TCreateResult WriteNewFile(const std::string& fileName, const void* data, std::size_t bytes);
