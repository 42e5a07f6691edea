// File output of the program: the thread log (appended, locked against a second writer, every
// line handed to the operating system at once, whole or not at all) and raw sample files (always
// new files, written in one go). File names are UTF-8 text on every system; on Windows they
// reach the system's wide-character calls. Only regular files are written: a name that leads to
// a folder, a pipe or a device is refused without waiting on it. Every failure raises EInOutError
// with the operating system's code and the file name. With a flusher (Flusher.h) what is
// written also reaches stable storage, on the flusher's thread, without the writer waiting for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "Flusher.h"

class EInOutError : public std::runtime_error {
 public:
  // "<action> "<fileName>": <the system's text for errorCode> (OS error <errorCode>)", then
  // "; <note>" when a note is given (what the file layer did about the failure).
  EInOutError(const std::string& action, const std::string& fileName, int errorCode,
              const std::string& note = std::string());
  // An error of the file layer itself: "<action> "<fileName>": <reason>"; ErrorCode is 0.
  EInOutError(const std::string& action, const std::string& fileName, const std::string& reason);

  int ErrorCode;  // the operating system's code; 0 for an error of the file layer itself
  std::string FileName;
};

// An append-only text file held open for writing by one owner at a time: other processes may
// read it, but a second TLogFile on the same file, in this process or another, fails to open
// ("it is in use by another worker or another copy of the program"): a lock on the open file
// (flock; on Windows a byte-range lock far past any end the file can reach, as the handles
// share writing with the flusher's).
class TLogFile {
 public:
  TLogFile() = default;
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;
  ~TLogFile();  // closes quietly if still open

  // Opens the file at its end, creating it empty if it does not exist. The name must lead to a
  // regular file (a symbolic link to one will do); anything else is refused. If the file's last
  // line lacks its CR LF (a crash, or a full disk under an older program), the missing line end
  // is written first, so that this owner's first line starts a line of its own. With a flusher,
  // the flusher gets a handle of its own on the file, and flushes the lines written through this
  // one every TFlusher::LogPeriod, at FlushSoon, and after Close; the flusher must outlive the
  // open log.
  void Open(const std::string& fileName, TFlusher* flusher = nullptr);
  // Appends the text in one write; it is with the operating system when this returns. A text that
  // cannot be written whole is taken back (the file is cut to its length before the call), and
  // then the error is raised: the file never ends in part of a text. Calls from several threads
  // are taken one at a time.
  void Write(const std::string& text);
  // Asks the flusher to flush the lines written so far at once rather than at its next period.
  // Returns at once; nothing without a flusher.
  void FlushSoon();
  // Closes and unlocks the file; raises if closing reports an error. Closed afterwards either way.
  // The flusher then flushes what is left and closes its own handle; the next owner need not
  // wait for that.
  void Close();
  bool IsOpen() const;
  const std::string& FileName() const { return FFileName; }

 private:
  void WriteLocked(const std::string& text);
  void HandOver();  // to the flusher, at the close

  std::string FFileName;
  std::shared_ptr<TFlusher::TLog> FFlushed;  // the flusher's side; null without a flusher
  std::mutex FWriteLock;  // one Write at a time, so that a take-back cuts that call's bytes only
#ifdef _WIN32
  void* FHandle = nullptr;  // the system's HANDLE
#else
  int FHandle = -1;
#endif
};

enum class TCreateResult { Written, NameTaken };

// Creates fileName as a new regular file (never over an existing name, never through a link),
// writes bytes from data and closes it. Returns NameTaken, touching nothing, when the name exists
// (whatever it names: a file, a link, a folder, a pipe). Raises on any other failure; a file that
// was created but could not be written and closed completely is removed first, and the error's
// text ends in "; the incomplete file was removed". With a flusher, a file written and closed is
// handed to it with a handle of its own, and flushed at once on its thread.
TCreateResult WriteNewFile(const std::string& fileName, const void* data, std::size_t bytes,
                           TFlusher* flusher = nullptr);

// Fault injection for tests, in the manner of a mock of the system calls: the calls of the file
// layer that write, cut back, close or remove a file ask this function first. It gets the call,
// the file's name and, for a write, the number of bytes about to be asked for. It returns 0 to
// let the call through (a write may lower bytes first: the system is then asked for that many,
// a short write as on a disk that fills up), or an operating system error code with which the
// call fails instead, without reaching the system. nullptr (the default) injects nothing.
// The flusher's calls ask it too, on the flusher's thread: FlushData with the name of the file
// whose data is flushed (a block or drop file, or a log), FlushFolder (Linux only) with the
// folder's name as FolderOfPrefix gives it; so a test sees which files were flushed, when and
// from which thread, and may hold a flush up as a slow disk would.
enum class TFileCall { Write, Truncate, Close, Remove, FlushData, FlushFolder };
using TFileFault = int (*)(TFileCall call, const std::string& fileName, std::size_t& bytes);
void SetFileFaultForTesting(TFileFault fault);

// The space of the file system that holds a folder.
struct TDiskSpace {
  std::uint64_t Free = 0;   // bytes the program may still write there
  std::uint64_t Total = 0;  // the file system's size in bytes
};
// The folder that files named prefix + name land in: prefix up to and including its last path
// separator (on Windows also a drive's colon), or "" for the current folder.
std::string FolderOfPrefix(const std::string& prefix);
// A folder prefix typed without its trailing separator that names an existing folder
// ("/data/hunt" where "/data/hunt/" was likely meant): files named prefix + name land beside that
// folder ("/data/hunttrd.log"), not in it. False for a prefix that ends in a separator (on Windows
// also a drive's colon), for "" and for a name that is no folder.
bool PrefixNamesFolder(const std::string& prefix);
// The prefix with the separator it lacks ("/data/hunt" gives "/data/hunt/"); on Windows the kind
// the text already uses, "\" when it uses none.
std::string WithTrailingSeparator(const std::string& prefix);
// Asks the system (statvfs, GetDiskFreeSpaceExW) about the file system of folder ("" is the
// current folder). False when it cannot tell.
bool GetDiskSpace(const std::string& folder, TDiskSpace& space);
// For tests: GetDiskSpace asks query instead; nullptr restores the system.
using TDiskSpaceQuery = bool (*)(const std::string& folder, TDiskSpace& space);
void SetDiskSpaceForTesting(TDiskSpaceQuery query);
