// File output on the operating system's own calls, so that every failure carries its code. The
// differences between the systems sit in the block of small Sys* functions below; the log and
// the sample files are written by the same logic on both.
#include "FileIO.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "FileFlush.h"

#ifdef _WIN32
#include <windows.h>

#include "WinPath.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

std::atomic<TFileFault> gFault{nullptr};

int Fault(TFileCall call, const std::string& fileName, std::size_t& bytes) {
  const TFileFault fault = gFault.load(std::memory_order_acquire);
  return fault ? fault(call, fileName, bytes) : 0;
}

int Fault(TFileCall call, const std::string& fileName) {
  std::size_t none = 0;
  return Fault(call, fileName, none);
}

const char* const kNotRegular = "it is not a regular file";
// A write call that took nothing and reported no error.
constexpr int kNoProgress = -1;

// ---------------------------------------------------------------------------------------------
// The system's calls. Each returns 0 or the system's error code.

#ifdef _WIN32

using THandle = void*;  // HANDLE
const THandle kClosed = nullptr;

std::string OsReason(int code) {
  wchar_t buf[512] = {};
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, buf, sizeof buf / sizeof buf[0], nullptr);
  std::string s = Utf8FromWide(std::wstring(buf, n));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s.empty() ? "system error" : s;
}

int LastError() { return static_cast<int>(GetLastError()); }

// The name leads to something that exists and is no file: a folder.
bool NamesNonRegular(const std::string& fileName) {
  const DWORD attributes = GetFileAttributesW(WidePath(fileName).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool NameExists(const std::string& fileName) {
  return GetFileAttributesW(WidePath(fileName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Disk files only: pipes, consoles and other devices have other types.
bool IsRegular(THandle h) { return GetFileType(h) == FILE_TYPE_DISK; }

// Opens or creates the log for reading and writing. Others may read; writing is shared too, with
// the flusher's own handle, whose FlushFileBuffers needs write access: the lock below keeps out a
// second writer of ours. (A handle that shared only reading would refuse the flusher's.)
int SysOpenLog(const std::string& fileName, THandle& h) {
  HANDLE opened = CreateFileW(WidePath(fileName).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastError();
  h = opened;
  return 0;
}

// An exclusive lock of one byte far past any end a log can reach (offsets stay below 2^63), so
// that no read or write of the file ever meets it, while a second lock of it, from another handle
// in this process or another, is refused. It goes with the handle. Sets inUse when another holds
// it.
int SysLockLog(THandle h, bool& inUse) {
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x7FFFFFF0u;
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
  const int code = LastError();
  inUse = code == ERROR_LOCK_VIOLATION;
  return code;
}

// Let go before the close: the system may release a lock some time after its handle is closed,
// and the next owner (Restart Trd) opens the log at once.
void SysUnlockLog(THandle h) {
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x7FFFFFF0u;
  UnlockFileEx(h, 0, 1, 0, &at);
}

// The flusher's handle on an open log: a file object of its own, so that its flush does not hold
// up the writer's handle. The log's handle lets nobody delete or rename the file, so the name
// still leads to it.
int SysOpenForFlush(const std::string& fileName, THandle, THandle& h) {
  HANDLE opened = CreateFileW(WidePath(fileName).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastError();
  h = opened;
  return 0;
}

int SysFlushData(THandle h) { return FlushFileBuffers(h) ? 0 : LastError(); }

// Nothing is kept of a new file for the flusher: a handle of the writer's would keep everyone
// else out of the file until the flush, as the file was created for no one else to open while it
// is written. The flusher opens it by its name instead, sharing it with readers.
int SysForFlusher(THandle, THandle& copy) {
  copy = kClosed;
  return 0;
}

// A new file handed over: its data flushed through a handle of the flusher's own.
int SysFlushNewFile(THandle, const std::string& fileName) {
  HANDLE h = CreateFileW(WidePath(fileName).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  const int code = SysFlushData(h);
  CloseHandle(h);
  return code;
}

std::intptr_t ToFlusher(THandle h) { return reinterpret_cast<std::intptr_t>(h); }
THandle FromFlusher(std::intptr_t h) { return reinterpret_cast<THandle>(h); }

// Creates a new file, never opening an existing one. Sets taken when the name exists.
int SysCreateNew(const std::string& fileName, THandle& h, bool& taken) {
  HANDLE created = CreateFileW(WidePath(fileName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS || NameExists(fileName);
    return code;
  }
  h = created;
  return 0;
}

// The handle's writes go to its position: the log puts it at the end when it opens, and as no one
// else may write, it stays there.
int SysSeekEnd(THandle h, std::uint64_t& end) {
  LARGE_INTEGER zero{}, position{};
  if (!SetFilePointerEx(h, zero, &position, FILE_END)) return LastError();
  end = static_cast<std::uint64_t>(position.QuadPart);
  return 0;
}

int SysPosition(THandle h, std::uint64_t& at) {
  LARGE_INTEGER zero{}, position{};
  if (!SetFilePointerEx(h, zero, &position, FILE_CURRENT)) return LastError();
  at = static_cast<std::uint64_t>(position.QuadPart);
  return 0;
}

// Reads at offset; the position moves to the end of what was read.
int SysReadAt(THandle h, std::uint64_t offset, char* buf, std::size_t bytes) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  if (!ReadFile(h, buf, static_cast<DWORD>(bytes), &n, &at)) return LastError();
  return n == bytes ? 0 : kNoProgress;
}

int SysWrite(THandle h, const char* data, std::size_t bytes, std::size_t& written) {
  const DWORD ask = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
  DWORD n = 0;
  const BOOL ok = WriteFile(h, data, ask, &n, nullptr);
  written = n;
  return ok ? 0 : LastError();
}

int SysTruncate(THandle h, std::uint64_t length) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return LastError();
  return 0;
}

int SysClose(THandle h) { return CloseHandle(h) ? 0 : LastError(); }

int SysRemove(const std::string& fileName) {
  return DeleteFileW(WidePath(fileName).c_str()) ? 0 : LastError();
}

bool SysIsFolder(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(WidePath(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// NTFS keeps a new file's name with the file's own flush.
constexpr bool kFlushesFolders = false;
int SysFlushFolder(const std::string&) { return 0; }

bool SysDiskSpace(const std::string& folder, TDiskSpace& space) {
  ULARGE_INTEGER available{}, total{};
  const std::wstring name = WidePath(folder.empty() ? std::string(".") : folder);
  if (!GetDiskFreeSpaceExW(name.c_str(), &available, &total, nullptr)) return false;
  space.Free = available.QuadPart;
  space.Total = total.QuadPart;
  return true;
}

#else

using THandle = int;
const THandle kClosed = -1;

std::string OsReason(int code) { return std::strerror(code); }

bool NamesNonRegular(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool IsRegular(THandle fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// O_NONBLOCK so that a FIFO or a device at the name cannot hold the open; the caller checks the
// type and then clears it.
int SysOpenLog(const std::string& fileName, THandle& fd) {
  const int opened =
      ::open(fileName.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (opened < 0) return errno;
  fd = opened;
  return 0;
}

// An exclusive lock on the open file: it belongs to this open of it, so a second open of the same
// file, in this process or another, cannot take it. Readers are not affected. Sets inUse when
// another holds it.
int SysLockLog(THandle fd, bool& inUse) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  const int code = errno;
  inUse = code == EWOULDBLOCK;
  return code;
}

// The lock goes with the descriptor's close.
void SysUnlockLog(THandle) {}

// The flusher's descriptor on an open log: an open of its own (a duplicate would share the
// lock, and keep it while the flusher finishes after the log was closed), of the very file the
// writer has, whatever became of its name since.
int SysOpenForFlush(const std::string& fileName, THandle writer, THandle& fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(writer);
  int opened = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (opened < 0) {
    // Without /proc: the name, if it still leads to the same file.
    opened = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0) return errno;
    struct stat mine {}, theirs {};
    if (::fstat(opened, &mine) != 0 || ::fstat(writer, &theirs) != 0 ||
        mine.st_dev != theirs.st_dev || mine.st_ino != theirs.st_ino) {
      ::close(opened);
      return ESTALE;
    }
  }
  fd = opened;
  return 0;
}

int SysFlushData(THandle fd) {
  int r;
  do {
    r = ::fdatasync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

// A second descriptor of a new file for the flusher, taken before the writer closes its own: it
// flushes this very file, whatever becomes of the name, and keeps no one out.
int SysForFlusher(THandle fd, THandle& copy) {
  const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return errno;
  copy = duplicate;
  return 0;
}

// A new file handed over: its data flushed through the descriptor kept for it, which goes then.
int SysFlushNewFile(THandle fd, const std::string&) {
  const int code = SysFlushData(fd);
  ::close(fd);
  return code;
}

// A new file's name is an entry of its folder, which has a flush of its own.
constexpr bool kFlushesFolders = true;
int SysFlushFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  const int code = r == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot flush a folder on its own; their files' flushes hold the names.
  return code == EINVAL ? 0 : code;
}

std::intptr_t ToFlusher(THandle fd) { return fd; }
THandle FromFlusher(std::intptr_t fd) { return static_cast<THandle>(fd); }

int SysBlocking(THandle fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  return 0;
}

// O_EXCL with O_CREAT refuses any existing name, a dangling or live link, a FIFO or a folder
// included, so what it opens is always the regular file it has just made.
int SysCreateNew(const std::string& fileName, THandle& fd, bool& taken) {
  const int created =
      ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (created < 0) {
    const int code = errno;
    taken = code == EEXIST;
    return code;
  }
  fd = created;
  return 0;
}

int SysSeekEnd(THandle fd, std::uint64_t& end) {
  const off_t at = ::lseek(fd, 0, SEEK_END);
  if (at < 0) return errno;
  end = static_cast<std::uint64_t>(at);
  return 0;
}

int SysPosition(THandle fd, std::uint64_t& at) {
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0) return errno;
  at = static_cast<std::uint64_t>(position);
  return 0;
}

int SysReadAt(THandle fd, std::uint64_t offset, char* buf, std::size_t bytes) {
  ssize_t n;
  do {
    n = ::pread(fd, buf, bytes, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  return static_cast<std::size_t>(n) == bytes ? 0 : kNoProgress;
}

int SysWrite(THandle fd, const char* data, std::size_t bytes, std::size_t& written) {
  ssize_t n;
  do {
    n = ::write(fd, data, bytes);
  } while (n < 0 && errno == EINTR);
  written = n < 0 ? 0 : static_cast<std::size_t>(n);
  return n < 0 ? errno : 0;
}

int SysTruncate(THandle fd, std::uint64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int SysClose(THandle fd) { return ::close(fd) == 0 ? 0 : errno; }

int SysRemove(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0 ? 0 : errno; }

bool SysIsFolder(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SysDiskSpace(const std::string& folder, TDiskSpace& space) {
  struct statvfs st {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
  // What an ordinary user may still write: the blocks kept for root are not counted.
  space.Free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  space.Total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
  return true;
}

#endif

// ---------------------------------------------------------------------------------------------
// The file layer's logic, the same on every system.

// Writes all bytes, call after call as the system takes them; 0, the code of the call that
// failed, or kNoProgress. done gets the number of bytes that reached the file.
int WriteAll(THandle h, const std::string& fileName, const char* data, std::size_t bytes,
             std::size_t& done) {
  done = 0;
  while (done < bytes) {
    std::size_t ask = bytes - done;
    std::size_t written = 0;
    int code = Fault(TFileCall::Write, fileName, ask);
    if (code == 0) code = SysWrite(h, data + done, ask, written);
    done += written;
    if (code != 0) return code;
    if (written == 0) return kNoProgress;
  }
  return 0;
}

// Closes the handle in any case; the error the close reported, or one injected for it.
int CloseFile(THandle h, const std::string& fileName) {
  const int injected = Fault(TFileCall::Close, fileName);
  const int code = SysClose(h);
  return injected != 0 ? injected : code;
}

std::string WithOsCode(const std::string& what, int code) {
  return what + " (" + OsReason(code) + ", OS error " + std::to_string(code) + ")";
}

[[noreturn]] void RaiseWriteError(const std::string& fileName, int code, const std::string& note) {
  if (code == kNoProgress)
    throw EInOutError(
        "Cannot write to file", fileName,
        note.empty() ? "short write (disk full?)" : "short write (disk full?); " + note);
  throw EInOutError("Cannot write to file", fileName, code, note);
}

}  // namespace

void SetFileFaultForTesting(TFileFault fault) { gFault.store(fault, std::memory_order_release); }

EInOutError::EInOutError(const std::string& action, const std::string& fileName, int errorCode,
                         const std::string& note)
    : std::runtime_error(action + " \"" + fileName + "\": " + OsReason(errorCode) + " (OS error " +
                         std::to_string(errorCode) + ")" + (note.empty() ? "" : "; " + note)),
      ErrorCode(errorCode),
      FileName(fileName) {}

EInOutError::EInOutError(const std::string& action, const std::string& fileName,
                         const std::string& reason)
    : std::runtime_error(action + " \"" + fileName + "\": " + reason),
      ErrorCode(0),
      FileName(fileName) {}

TLogFile::~TLogFile() {
  if (IsOpen()) {
    SysUnlockLog(FHandle);
    SysClose(FHandle);
  }
  HandOver();
}

bool TLogFile::IsOpen() const { return FHandle != kClosed; }

void TLogFile::Open(const std::string& fileName, TFlusher* flusher) {
  if (IsOpen()) throw EInOutError("Cannot open file", fileName, "the log is already open");
  THandle h = kClosed;
  if (const int code = SysOpenLog(fileName, h); code != 0) {
    // A folder at the name fails to open as a file; say what is wrong rather than the system's
    // general refusal.
    if (NamesNonRegular(fileName)) throw EInOutError("Cannot open file", fileName, kNotRegular);
    throw EInOutError("Cannot open file", fileName, code);
  }
  THandle forFlusher = kClosed;
  auto fail = [&](auto&&... error) {
    if (forFlusher != kClosed) SysClose(forFlusher);
    SysClose(h);
    throw EInOutError(error...);
  };
  if (!IsRegular(h)) fail("Cannot open file", fileName, kNotRegular);
#ifndef _WIN32
  if (const int code = SysBlocking(h); code != 0) fail("Cannot open file", fileName, code);
#endif
  bool inUse = false;
  if (const int code = SysLockLog(h, inUse); code != 0) {
    if (inUse)
      fail("Cannot open file", fileName,
           std::string("it is in use by another worker or another copy of the program"));
    fail("Cannot lock file", fileName, code);
  }
  if (flusher) {
    if (const int code = SysOpenForFlush(fileName, h, forFlusher); code != 0)
      fail("Cannot open file", fileName, code);
  }
  // A last line cut off before its CR LF gets its end now: one that lost only the LF gets that.
  // (Reading the last byte leaves the position at the end, where the writes go.)
  std::uint64_t end = 0;
  if (const int code = SysSeekEnd(h, end); code != 0) fail("Cannot open file", fileName, code);
  const char* lineEnd = nullptr;
  if (end > 0) {
    char last = 0;
    const int code = SysReadAt(h, end - 1, &last, 1);
    if (code == kNoProgress) fail("Cannot read file", fileName, std::string("short read"));
    if (code != 0) fail("Cannot read file", fileName, code);
    if (last == '\r')
      lineEnd = "\n";
    else if (last != '\n')
      lineEnd = "\r\n";
  }
  FHandle = h;
  FFileName = fileName;
  if (flusher) FFlushed = flusher->AddLog(fileName, ToFlusher(forFlusher));
  if (lineEnd) {
    try {
      WriteLocked(lineEnd);
    } catch (...) {
      FHandle = kClosed;
      SysUnlockLog(h);
      SysClose(h);
      HandOver();
      throw;
    }
  }
}

void TLogFile::FlushSoon() {
  if (FFlushed) TFlusher::Soon(*FFlushed);
}

void TLogFile::HandOver() {
  if (!FFlushed) return;
  TFlusher::Closed(*FFlushed);
  FFlushed.reset();
}

void TLogFile::Write(const std::string& text) {
  std::lock_guard<std::mutex> hold(FWriteLock);
  WriteLocked(text);
}

void TLogFile::WriteLocked(const std::string& text) {
  if (!IsOpen()) throw EInOutError("Cannot write to file", FFileName, "the file is not open");
  // Before the write: a flush that begins after this mark covers the write whatever it did.
  if (FFlushed) FFlushed->Written();
  std::size_t done = 0;
  const int code = WriteAll(FHandle, FFileName, text.data(), text.size(), done);
  if (code == 0) return;
  // The part of the text that reached the file is cut off again, so that the next line, of this
  // owner or the next, starts on a line of its own. The writes have left the position at the end
  // of that part (appending on Linux; on Windows the position stays at the end, as no one else
  // may write).
  int cut = 0;
  if (done > 0) {
    std::uint64_t at = 0;
    cut = Fault(TFileCall::Truncate, FFileName);
    if (cut == 0) cut = SysPosition(FHandle, at);
    if (cut == 0) cut = SysTruncate(FHandle, at - done);
  }
  RaiseWriteError(
      FFileName, code,
      cut == 0 ? std::string() : WithOsCode("the incomplete text could not be taken back", cut));
}

void TLogFile::Close() {
  if (!IsOpen()) return;
  const THandle h = FHandle;
  FHandle = kClosed;
  SysUnlockLog(h);
  const int code = CloseFile(h, FFileName);
  HandOver();
  if (code != 0) throw EInOutError("Cannot close file", FFileName, code);
}

TCreateResult WriteNewFile(const std::string& fileName, const void* data, std::size_t bytes,
                           TFlusher* flusher) {
  THandle h = kClosed;
  bool taken = false;
  if (const int code = SysCreateNew(fileName, h, taken); code != 0) {
    if (taken) return TCreateResult::NameTaken;
    throw EInOutError("Cannot create file", fileName, code);
  }
  if (!IsRegular(h)) {
    // A device name that the system opens instead of creating a file: not ours to remove.
    SysClose(h);
    throw EInOutError("Cannot create file", fileName, kNotRegular);
  }
  std::size_t done = 0;
  const int writeCode = WriteAll(h, fileName, static_cast<const char*>(data), bytes, done);
  // What the flusher needs of the file is taken before the close. Without it (no descriptor
  // left) the file is still written; only its flush is missed.
  THandle forFlusher = kClosed;
  const bool handOver = writeCode == 0 && flusher && SysForFlusher(h, forFlusher) == 0;
  const int closeCode = CloseFile(h, fileName);
  if (writeCode == 0 && closeCode == 0) {
    if (handOver) flusher->AddFile(fileName, ToFlusher(forFlusher));
    return TCreateResult::Written;
  }
  if (forFlusher != kClosed) SysClose(forFlusher);
  // No truncated file is left behind to be taken for a whole one.
  int removeCode = Fault(TFileCall::Remove, fileName);
  if (removeCode == 0) removeCode = SysRemove(fileName);
  const std::string note = removeCode == 0
                               ? "the incomplete file was removed"
                               : WithOsCode("the incomplete file could not be removed", removeCode);
  if (writeCode != 0) RaiseWriteError(fileName, writeCode, note);
  throw EInOutError("Cannot close file", fileName, closeCode, note);
}

namespace FileFlush {

const bool FlushesFolders = kFlushesFolders;

int FlushData(std::intptr_t handle, const std::string& fileName) {
  std::size_t none = 0;
  if (const int injected = Fault(TFileCall::FlushData, fileName, none)) return injected;
  return SysFlushData(FromFlusher(handle));
}

int FlushFolder(const std::string& folder) {
  std::size_t none = 0;
  if (const int injected = Fault(TFileCall::FlushFolder, folder, none)) return injected;
  return SysFlushFolder(folder);
}

int FlushNewFile(std::intptr_t handle, const std::string& fileName) {
  std::size_t none = 0;
  const int injected = Fault(TFileCall::FlushData, fileName, none);
  if (injected != 0) {
    if (FromFlusher(handle) != kClosed) SysClose(FromFlusher(handle));
    return injected;
  }
  return SysFlushNewFile(FromFlusher(handle), fileName);
}

void Close(std::intptr_t handle) { SysClose(FromFlusher(handle)); }

}  // namespace FileFlush

namespace {
std::atomic<TDiskSpaceQuery> gDiskSpaceQuery{nullptr};
}

std::string FolderOfPrefix(const std::string& prefix) {
#ifdef _WIN32
  const std::size_t cut = prefix.find_last_of("/\\:");
#else
  const std::size_t cut = prefix.find_last_of('/');
#endif
  return cut == std::string::npos ? std::string() : prefix.substr(0, cut + 1);
}

std::string WithTrailingSeparator(const std::string& prefix) {
#ifdef _WIN32
  const std::size_t last = prefix.find_last_of("/\\");
  return prefix + (last != std::string::npos ? prefix[last] : '\\');
#else
  return prefix + '/';
#endif
}

bool PrefixNamesFolder(const std::string& prefix) {
  return FolderOfPrefix(prefix) != prefix && SysIsFolder(prefix);
}

bool GetDiskSpace(const std::string& folder, TDiskSpace& space) {
  if (const TDiskSpaceQuery query = gDiskSpaceQuery.load()) return query(folder, space);
  return SysDiskSpace(folder, space);
}

void SetDiskSpaceForTesting(TDiskSpaceQuery query) { gDiskSpaceQuery.store(query); }
